/*
 * Steps that the flows share: closing the run, entering the fax folder, running a script and the
 * checks around a sending. They work through the context. The folder stored on entry is the one
 * the fax program check reports, so entry comes first, and the failed sendings gathered there
 * decide the exit code.
 */
#include "failure/failure.h"
#include "host/clock_text.h"
#include "host/environment.h"
#include "host/failure_detail.h"
#include "host/path_resolution.h"
#include "host/run_command.h"
#include "output/scripts.h"
#include "run/flows.h"
#include "run/step_runner.h"

namespace tolvane::run {

RunEnd showClosing(Context& ctx, console::ClosingVariant variant, int exitCode) {
    // A break at a poll in here ends the run with 0 instead of exitCode.
    return runToEnd(
        ctx, console::closingTitle(variant),
        [&] { ctx.files.closeAll(); }, // a failure here goes to the trap
        console::closingExit(variant, exitCode), [&] { return RunEnd(exitCode); });
}

void enterFaxDirectory(Context& ctx, const Config& config) {
    // The first call uses the configured folder; later ones reuse the stored result, so a relative
    // setting is not applied again from inside that folder.
    ctx.faxFolder = host::changeDirectory(
        ctx.machine, ctx.faxFolder.empty() ? std::string_view(config.faxDirectory) : ctx.faxFolder);
}

int runScript(Context& ctx, std::string_view scriptName) {
    const int status = host::runCommand(ctx.machine, scriptName);
    ctx.console.afterCommand();
    return status;
}

void checkFaxProgram(Context& ctx) {
    if (ctx.faxProgramFound) return;
    if (ctx.machine.findProgram(output::faxProgram)) {
        ctx.faxProgramFound = true;
        return;
    }
    // The PATH the lookup went along.
    const std::string path = host::environmentValue(ctx.machine.environment(), "PATH").value_or("");
    failure::Detail detail =
        host::detailOf(ctx.machine,
                       "looking for the fax program " + std::string(output::faxProgram) +
                           " (.COM, .EXE or .BAT) in the fax folder",
                       ctx.faxFolder, host::MachineReason::no);
    // An unset PATH and an empty one both arrive as empty text.
    detail.reason = path.empty() ? "not there, and there is no PATH"
                                 : "not there, nor in any folder of PATH=" + path;
    failure::raiseFailure(failure::FailureKind::pathAccess, std::move(detail));
}

int doneCode(const Context& ctx) {
    // One failed sending is enough for 4, whatever else went out.
    return ctx.failedSendings.empty() ? 3 : 4;
}

// "24:00:00" holds all day, since even "23:59:59" sorts below it; "00:00:00" never holds.
bool beforeHoldTime(Context& ctx, const Config& config) {
    // Byte-wise: a shorter hold time that is a prefix of the clock text
    // ("08:00" against "08:00:00") is the smaller, so it has passed.
    return host::timeText(ctx.machine) < config.holdUntil;
}

} // namespace tolvane::run
