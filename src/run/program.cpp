#include "run/program.h"

#include "console/screens.h"
#include "host/dos_path.h"
#include "host/file_operations.h"
#include "host/station_lock.h"
#include "run/config.h"
#include "run/context.h"
#include "run/failure_trap.h"
#include "run/flows.h"
#include "run/step_runner.h"

#include <exception>
#include <new>
#include <optional>

namespace tolvane::run {

namespace {

RunEnd startUp(Context& ctx) {
    Config config;
    bool recordPresent = false;
    return runToEnd(
        ctx, [&] { console::clearScreen(ctx.console); },
        [&] { config = loadConfig(ctx.configFile); },
        // One run at a time on a station: another run's work on the record
        // and the queue is over before this one looks at them. A break
        // during the wait ends the run before the next step.
        [&] { host::lockStation(ctx.machine, config.faxDirectory); },
        // The record test: only whether a normal file matches counts.
        [&] { recordPresent = !host::firstMatch(ctx.machine, config.recordPath).empty(); },
        [&] { return recordPresent ? screenNewFax(ctx, config) : dispatchIfDue(ctx, config); });
}

// The end of every run: buffered text written out (whatever the system
// refuses is dropped), the terminal and the keyboard handed back. After a
// failure the terminal gets its own colours back. Below everything the run
// showed, standard error gets a line for each sending that failed, then
// the failure's line for the operator.
int finish(Context& ctx, RunEnd end, const std::optional<failure::Failure>& failed) {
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
    return end.exitCode;
}

// The run with the failure trap armed: a failure of any step ends the
// steps where it is raised, and once it is caught the trap's report ends
// the run. The failure is kept for the end of the run.
RunEnd trapped(Context& ctx, std::optional<failure::Failure>& failed) {
    try {
        return startUp(ctx);
    } catch (failure::Failure& raised) {
        failed = std::move(raised);
    } catch (const std::bad_alloc&) {
        failed = failure::Failure{failure::FailureKind::outOfMemory};
    } catch (const std::exception& fault) {
        // A fault of the program's own machinery, not of the station.
        failed = failure::Failure{failure::FailureKind::internalError, {"", "", "", fault.what()}};
    }
    return reportFailure(ctx, failed->kind);
}

} // namespace

int runProgram(host::Machine& machine) {
    Context ctx(machine);
    machine.takeKeyboard();
    std::optional<failure::Failure> failed;
    const RunEnd end = trapped(ctx, failed);
    return finish(ctx, end, failed);
}

} // namespace tolvane::run
