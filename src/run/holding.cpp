// The hold queue: holding a new fax, and sending the whole queue once the
// hold time has passed.
#include "console/screens.h"
#include "failure/failure.h"
#include "host/dos_path.h"
#include "host/services.h"
#include "output/activity_log.h"
#include "output/scripts.h"
#include "run/paths.h"

namespace tolvane::run {

namespace {

using failure::FailureKind;
using host::Copy;

// NAME.BAT has run: its copy must be the whole fax before the record may
// go. A copy that is missing or cut short (a full disk, an interpreter that
// was stopped) is taken away again, and the run fails with the record and
// SEND.BAT still there, so that the next run holds the same fax again.
void checkQueueCopy(Context& ctx, const std::string& faxName) {
    const std::string copy = output::withExtension(faxName, ".REC");
    poll(ctx);
    const Copy state =
        host::compareCopy(ctx.machine, host::dospath::withoutTrailingBlanks(faxName), copy);
    if (state == Copy::whole) return;
    failure::Detail detail =
        host::detailOf(ctx.machine, "copying the fax into the hold queue as", copy, false);
    detail.reason = state == Copy::absent ? "no copy was made (is the disk full?)"
                                          : "the copy is not the whole fax (is the disk full?)";
    if (state != Copy::absent) {
        poll(ctx);
        host::deleteMatching(ctx.machine, ctx.files, copy);
    }
    failure::raiseFailure(FailureKind::diskFull, std::move(detail));
}

// The queued fax went out: its line, and it leaves the queue. A mark that
// this pass's script made (the first attempt failed, the retry went
// through) goes too, so that a mark always stands for a fax not sent.
void dispatched(Context& ctx, const Config& config, const std::string& recName,
                const std::string& mark, bool markBefore) {
    // The log stays open from here to the next pass or the closing screen.
    poll(ctx);
    output::logDispatched(ctx.log, ctx.machine, config.logPath, recName, config.forwardNumber);
    poll(ctx);
    host::deleteMatching(ctx.machine, ctx.files, recName);
    if (markBefore) return;
    poll(ctx);
    if (!host::firstMatch(ctx.machine, mark).empty()) {
        poll(ctx);
        host::deleteMatching(ctx.machine, ctx.files, mark);
    }
}

// The queued fax could not be sent: it leaves the queue and is kept as its
// mark. A mark holding the whole fax (the retry script's copy) keeps it
// and the queued file goes; otherwise the queued file becomes the mark, in
// place of a copy of it that was cut short. A mark that was there before
// and holds something else is not this fax's: nothing is touched and the
// run fails. The failure line is on the disk before the fax leaves the
// queue.
void keptAsMark(Context& ctx, const Config& config, const std::string& recName,
                const std::string& mark, bool markBefore, int status) {
    ctx.sendingFailed = true;
    poll(ctx);
    const Copy state = host::compareCopy(ctx.machine, recName, mark);
    if (state == Copy::other && markBefore) {
        failure::Detail detail =
            host::detailOf(ctx.machine, "keeping the unsent fax " + recName + " as", mark, false);
        detail.reason = "another file of that name is there already";
        failure::raiseFailure(FailureKind::pathAccess, std::move(detail));
    }
    poll(ctx);
    output::logSendFailed(ctx.log, ctx.machine, config.logPath, recName, mark, status);
    poll(ctx);
    ctx.log.close();
    if (state == Copy::whole) {
        poll(ctx);
        host::deleteMatching(ctx.machine, ctx.files, recName);
        return;
    }
    if (state != Copy::absent) {
        poll(ctx);
        host::deleteMatching(ctx.machine, ctx.files, mark);
    }
    poll(ctx);
    host::renameFile(ctx.machine, ctx.files, recName, mark);
}

// Send every queued fax in turn, each through a script that retries a
// failed sending once. Ends when the queue is empty.
[[noreturn]] void dispatchQueue(Context& ctx, const Config& config) {
    for (;;) {
        poll(ctx);
        enterFaxDirectory(ctx, config);
        poll(ctx);
        const std::string recName = host::firstMatch(ctx.machine, "*.REC");
        if (recName.empty()) {
            poll(ctx);
            console::showNothingToSend(ctx.console);
            poll(ctx);
            console::showClosing(ctx.console, console::ClosingVariant::request, doneCode(ctx));
        }
        const std::string mark = output::withExtension(recName, ".BAD");
        poll(ctx);
        const bool markBefore = !host::firstMatch(ctx.machine, mark).empty();
        poll(ctx);
        output::writeSendRetry(ctx.script, recName, config.forwardNumber);
        poll(ctx);
        const int status = runScript(ctx, "SEND.BAT");
        if (status == 0)
            dispatched(ctx, config, recName, mark, markBefore);
        else
            keptAsMark(ctx, config, recName, mark, markBefore, status);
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
    enterFaxDirectory(ctx, config);
    // The fax goes into the queue first; only then is its record deleted, so
    // a run that fails on the way leaves the record and the next run holds
    // the same fax again.
    poll(ctx);
    output::writeCopyToQueue(ctx.script, faxName);
    poll(ctx);
    runScript(ctx, "NAME.BAT");
    poll(ctx);
    host::deleteMatching(ctx.machine, ctx.files, "NAME.BAT");
    checkQueueCopy(ctx, faxName);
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
    holdUntilTest(ctx, config);
}

void handleNoRecord(Context& ctx, const Config& config) {
    holdUntilTest(ctx, config);
}

void holdUntilTest(Context& ctx, const Config& config) {
    poll(ctx);
    if (beforeHoldTime(ctx, config)) {
        poll(ctx);
        console::setAlertColour(ctx.console);
        // With no record this open fails (file not found), and that failure
        // is how a run with nothing to do before the hold time ends. The
        // operator's line says that this is the usual early run.
        poll(ctx);
        ctx.recordFile.setRole("the fax record (nothing is sent before the hold time " +
                               config.holdUntil + ")");
        ctx.recordFile.openShared(config.recordPath);
        poll(ctx);
        console::showClosing(ctx.console, console::ClosingVariant::request, 3);
    }
    poll(ctx);
    console::showWakeUp(ctx.console);
    dispatchQueue(ctx, config);
}

} // namespace tolvane::run
