#include "run/program.h"

#include "console/screens.h"
#include "failure/trap.h"
#include "host/dos_path.h"
#include "host/file_operations.h"
#include "host/services.h"
#include "host/station_lock.h"
#include "run/config.h"
#include "run/context.h"
#include "run/flows.h"

#include <exception>
#include <new>
#include <optional>

namespace tolvane::run {

namespace {

[[noreturn]] void startUp(Context& ctx) {
    poll(ctx);
    console::clearScreen(ctx.console);
    poll(ctx);
    const Config config = loadConfig(ctx.configFile);
    // One run at a time on a station: another run's work on the record and
    // the queue is over before this one looks at them. A break during the
    // wait ends the run at the next poll.
    poll(ctx);
    host::lockStation(ctx.machine, config.faxDirectory);
    // The record test: only whether a normal file matches counts.
    poll(ctx);
    const bool recordPresent = !host::firstMatch(ctx.machine, config.recordPath).empty();
    if (recordPresent) screenNewFax(ctx, config);
    handleNoRecord(ctx, config);
}

// The end of every run: buffered text written out (whatever the system
// refuses is dropped), the terminal and the keyboard handed back. After a
// failure the terminal gets its own colours back. Below everything the run
// showed, standard error gets a line for each sending that failed, then
// the failure's line for the operator.
int finish(Context& ctx, int exitCode, const std::optional<failure::Failure>& failed) {
    ctx.files.closeAllDropping();
    ctx.console.finish(failed ? console::Finish::asFound : console::Finish::inColour);
    ctx.machine.releaseKeyboard();
    // Each sending that failed, on a line of its own, so that cron's mail
    // and the journal say which fax did not go.
    for (const std::string& line : ctx.failedSendings)
        ctx.machine.writeDiagnostic(host::dospath::printable("tolvane: " + line));
    if (failed)
        ctx.machine.writeDiagnostic(host::dospath::printable(
            failure::diagnosticLine("tolvane", failed->kind, failed->detail)));
    return exitCode;
}

} // namespace

int runProgram(host::Machine& machine) {
    Context ctx(machine);
    machine.takeKeyboard();
    // The failure being reported, kept for the end of the run.
    std::optional<failure::Failure> failed;
    try {
        // The failure trap is armed from here on: every failure of any step
        // ends up in reportFailure, which ends the run with exit code 1.
        try {
            startUp(ctx);
        } catch (failure::Failure& raised) {
            failed = std::move(raised);
        } catch (const std::bad_alloc&) {
            failed = failure::Failure{failure::FailureKind::outOfMemory};
        } catch (const std::exception& fault) {
            // A fault of the program's own machinery, not of the station.
            failed =
                failure::Failure{failure::FailureKind::internalError, {"", "", "", fault.what()}};
        }
        if (failed) failure::reportFailure(ctx.console, ctx.log, failed->kind);
    } catch (const host::RunEnd& end) {
        return finish(ctx, end.exitCode, failed);
    }
    return finish(ctx, 1, failed); // not reached: every path ends the run
}

} // namespace tolvane::run
