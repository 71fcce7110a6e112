// The hold queue: holding a new fax, and sending the whole queue once the
// hold time has passed.
#include "console/screens.h"
#include "host/services.h"
#include "output/activity_log.h"
#include "output/scripts.h"
#include "run/paths.h"

namespace tolvane::run {

namespace {

// Send every queued fax in turn, each through a script that retries a
// failed sending once. Ends when the queue is empty.
[[noreturn]] void dispatchQueue(Context& ctx, const Config& config, const std::string& faxName) {
    for (;;) {
        poll(ctx);
        host::changeDirectory(ctx.machine, config.faxDirectory);
        poll(ctx);
        const std::string badName = host::firstMatch(ctx.machine, "*.BAD");
        poll(ctx);
        const std::string recName = host::firstMatch(ctx.machine, "*.REC");
        if (recName.empty()) {
            poll(ctx);
            console::showNothingToSend(ctx.console);
            poll(ctx);
            console::showClosing(ctx.console, console::ClosingVariant::request, 3);
        }
        poll(ctx);
        output::writeSendRetry(ctx.script, recName, badName, config.forwardNumber);
        poll(ctx);
        runScript(ctx, "SEND.BAT");
        // The log stays open from here to the next pass or the closing screen.
        poll(ctx);
        output::logDispatched(ctx.log, ctx.machine, config.logPath, faxName, config.forwardNumber);
        poll(ctx);
        host::deleteMatching(ctx.machine, ctx.files, recName);
        poll(ctx);
        host::deleteMatching(ctx.machine, ctx.files, "SEND.BAT");
    }
}

} // namespace

void holdFax(Context& ctx, const Config& config, const std::string& faxName) {
    poll(ctx);
    console::clearScreen(ctx.console);
    poll(ctx);
    ctx.files.closeAll();
    poll(ctx);
    host::changeDirectory(ctx.machine, config.faxDirectory);
    // The fax goes into the queue first; only then is its record deleted, so
    // a run that fails on the way leaves the record and the next run holds
    // the same fax again.
    poll(ctx);
    output::writeCopyToQueue(ctx.script, faxName);
    poll(ctx);
    runScript(ctx, "NAME.BAT");
    poll(ctx);
    host::deleteMatching(ctx.machine, ctx.files, "NAME.BAT");
    poll(ctx);
    host::deleteMatching(ctx.machine, ctx.files, config.recordPath);
    poll(ctx);
    host::deleteMatching(ctx.machine, ctx.files, "SEND.BAT");
    poll(ctx);
    output::logHeld(ctx.log, config.logPath, faxName, config.holdUntil);
    poll(ctx);
    ctx.log.close();
    poll(ctx);
    if (beforeHoldTime(ctx, config))
        console::showClosing(ctx.console, console::ClosingVariant::request, 3);
    holdUntilTest(ctx, config, faxName);
}

void handleNoRecord(Context& ctx, const Config& config) { holdUntilTest(ctx, config, ""); }

void holdUntilTest(Context& ctx, const Config& config, const std::string& faxName) {
    poll(ctx);
    if (beforeHoldTime(ctx, config)) {
        poll(ctx);
        console::setAlertColour(ctx.console);
        // With no record this open fails (file not found), and that failure
        // is how a run with nothing to do before the hold time ends.
        poll(ctx);
        ctx.recordFile.openShared(config.recordPath);
        poll(ctx);
        console::showClosing(ctx.console, console::ClosingVariant::request, 3);
    }
    poll(ctx);
    console::showWakeUp(ctx.console);
    dispatchQueue(ctx, config, faxName);
}

} // namespace tolvane::run
