// The hold queue: holding a new fax, and sending the whole queue once the
// hold time has passed.
#include "console/screens.h"
#include "failure/failure.h"
#include "host/dos_path.h"
#include "host/failure_detail.h"
#include "host/file_operations.h"
#include "output/activity_log.h"
#include "output/scripts.h"
#include "run/flows.h"
#include "run/step_runner.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::run {

namespace {

using failure::FailureKind;
using host::Copy;

// NAME.BAT has run: its copy must be the whole fax before the record may
// go, and on the disk, the file and then the folder's entry of it, so that
// not even a power cut can take the fax out of both the record and the
// queue. A copy that is missing or cut short (a full disk, an interpreter
// that was stopped) is taken away again, and the run fails with the
// record and SEND.BAT still there, so that the next run holds the same
// fax again.
void checkQueueCopy(Context& ctx, const std::string& faxName) {
    const std::string copy = output::withExtension(faxName, ".REC");
    const Copy state =
        host::compareCopy(ctx.machine, host::dospath::withoutTrailingBlanks(faxName), copy);
    if (state == Copy::whole) {
        host::syncToDisk(ctx.machine, copy, "putting on the disk the fax held as");
        host::syncToDisk(ctx.machine, ctx.faxFolder, "putting on the disk the hold queue in");
        return;
    }
    failure::Detail detail = host::detailOf(ctx.machine, "copying the fax into the hold queue as",
                                            copy, host::MachineReason::no);
    detail.reason = state == Copy::absent ? "no copy was made (is the disk full?)"
                                          : "the copy is not the whole fax (is the disk full?)";
    if (state == Copy::cutShort) host::deleteMatching(ctx.machine, ctx.files, copy);
    failure::raiseFailure(FailureKind::diskFull, std::move(detail));
}

// The mark this pass keeps the queued fax as, should it fail: the first of
// its marks that is not there now. With all of them taken nothing is
// written and the fax stays queued.
std::string freeMark(Context& ctx, const std::string& recName) {
    std::array<bool, output::markCount> taken{};
    for (const std::string& name : host::allMatches(ctx.machine, output::markPattern(recName)))
        if (const int index = output::markIndex(recName, name); index >= 0)
            taken[static_cast<std::size_t>(index)] = true;
    for (int index = 0; index < output::markCount; ++index)
        if (!taken[static_cast<std::size_t>(index)]) return output::markName(recName, index);
    failure::Detail detail = host::detailOf(
        ctx.machine, "choosing a name to keep " + recName + " as, should it fail, in",
        ctx.faxFolder, host::MachineReason::no);
    detail.reason = output::markName(recName, 0) + " and " + output::markName(recName, 1) + " to " +
                    output::markName(recName, output::markCount - 1) +
                    " are all there (send or move them away)";
    failure::raiseFailure(FailureKind::pathAccess, std::move(detail));
}

// Marks of the queued fax, other than `keep`, that hold its bytes or the
// first part of them: the retry's copy of a run cut short before it could
// clear it away, or in the middle of the copy. Once the fax leaves the
// queue, sent or kept as this pass's mark, they go, so that a mark always
// stands for a whole fax not sent, and for it once. Marks with other bytes
// belong to other faxes and stay.
void dropCopiesOf(Context& ctx, const std::string& recName, std::string_view keep) {
    for (const std::string& name : host::allMatches(ctx.machine, output::markPattern(recName))) {
        if (output::markIndex(recName, name) < 0 || host::dospath::capitals(name) == keep) continue;
        const Copy state = host::compareCopy(ctx.machine, recName, name);
        if (state == Copy::whole || state == Copy::cutShort)
            host::deleteMatching(ctx.machine, ctx.files, name);
    }
}

// The queued fax went out: its line is on the disk, then the fax leaves the
// queue with any mark that holds it, with no break between, so that nothing
// can leave a delivered fax unlogged or, but for a cut in this very step,
// queued for a second sending. A line the disk cannot take does not keep
// the fax queued (that would send it again): the fax leaves, and then the
// run fails, naming it.
void dispatched(Context& ctx, const Config& config, const std::string& recName) {
    // The log stays open from here to the next pass or the closing screen.
    std::optional<failure::Failure> unlogged =
        output::logDispatched(ctx.log, ctx.machine, config.logPath, recName, config.forwardNumber);
    dropCopiesOf(ctx, recName, {});
    host::deleteMatching(ctx.machine, ctx.files, recName);
    if (!unlogged) {
        // Its leaving on the disk too, so that a power cut after this pass
        // cannot put it back in the queue for a second sending.
        host::syncToDisk(ctx.machine, ctx.faxFolder, "putting on the disk the queue in");
        return;
    }
    failure::Detail& detail = unlogged->detail;
    detail.reason += (detail.reason.empty() ? "" : "; ") + std::string("the line that ") + recName +
                     " was sent to " + config.forwardNumber +
                     " is missing (the fax went out and has left the queue)";
    failure::raiseFailure(unlogged->kind, std::move(detail));
}

// The queued fax could not be sent: it leaves the queue and is kept as its
// mark, which was not there when the pass began. The failure line is on the
// disk before the fax leaves the queue; the operator's line at the end of
// the run once it has. A mark the retry script left holding the whole fax
// keeps it: on the disk before the queued file goes. Otherwise (no mark, or
// a copy cut short) the queued file itself, on the disk first, is renamed
// to the mark, in place of anything the pass left under that name.
void keptAsMark(Context& ctx, const Config& config, const std::string& recName,
                const std::string& mark, int status) {
    const Copy state = host::compareCopy(ctx.machine, recName, mark);
    output::logSendFailed(ctx.log, ctx.machine, config.logPath, recName, mark, status);
    ctx.log.close();
    if (state == Copy::whole) {
        host::syncToDisk(ctx.machine, mark, "putting on the disk the unsent fax kept as");
        host::syncToDisk(ctx.machine, ctx.faxFolder, "putting on the disk the unsent fax in");
        dropCopiesOf(ctx, recName, mark);
        host::deleteMatching(ctx.machine, ctx.files, recName);
    } else {
        if (state != Copy::absent) host::deleteMatching(ctx.machine, ctx.files, mark);
        // The queued file itself may be newer than the disk knows (copied in
        // by hand a moment ago): its bytes first, then its new name.
        host::syncToDisk(ctx.machine, recName, "putting on the disk the unsent fax");
        dropCopiesOf(ctx, recName, mark);
        host::renameFile(ctx.machine, ctx.files, recName, mark);
        host::syncToDisk(ctx.machine, ctx.faxFolder, "putting on the disk the unsent fax in");
    }
    ctx.failedSendings.push_back(recName + " was not sent (ERRORLEVEL " + std::to_string(status) +
                                 "), kept as " + mark);
}

// One pass of the dispatch: the first queued fax sent through a script
// that retries a failed sending once; or, with the queue empty, the end.
Next dispatchOne(Context& ctx, const Config& config) {
    std::string recName;
    std::string mark;
    int status = 0;
    return runSteps(
        ctx, [&] { enterFaxDirectory(ctx, config); },
        [&] { recName = host::firstMatch(ctx.machine, "*.REC"); },
        [&] {
            if (!recName.empty()) return goOn;
            return Next(runToEnd(ctx, console::nothingToSendScreen(), [&] {
                return showClosing(ctx, console::ClosingVariant::request, doneCode(ctx));
            }));
        },
        [&] { checkFaxProgram(ctx); }, [&] { mark = freeMark(ctx, recName); },
        [&] { output::writeSendRetry(ctx.script, recName, mark, config.forwardNumber); },
        // The sending's end and its account are one hand-over: a break
        // between them would leave a fax that went out queued and unlogged.
        [&] {
            runHandOver(
                ctx, [&] { status = runScript(ctx, "SEND.BAT"); },
                [&] {
                    if (status != 0)
                        keptAsMark(ctx, config, recName, mark, status);
                    else
                        dispatched(ctx, config, recName);
                });
        },
        [&] { host::deleteMatching(ctx.machine, ctx.files, "SEND.BAT"); });
}

// Send every queued fax in turn. Ends when the queue is empty.
RunEnd dispatchQueue(Context& ctx, const Config& config) {
    Next next;
    while ((next = dispatchOne(ctx, config)).goesOn()) {
    }
    return next.end();
}

} // namespace

RunEnd holdFax(Context& ctx, const Config& config, const std::string& faxName) {
    return runToEnd(
        ctx, [&] { console::clearScreen(ctx.console); }, [&] { ctx.files.closeAll(); },
        [&] { enterFaxDirectory(ctx, config); },
        // The fax goes into the queue first; only then is its record
        // deleted, so a run that fails on the way leaves the record and the
        // next run holds the same fax again.
        [&] { output::writeCopyToQueue(ctx.script, faxName); },
        // From the copy to the hold's line, one hand-over: no break leaves a
        // copy cut short in the queue, or a held fax without its line.
        [&] {
            runHandOver(
                ctx, [&] { runScript(ctx, "NAME.BAT"); },
                [&] { host::deleteMatching(ctx.machine, ctx.files, "NAME.BAT"); },
                [&] { checkQueueCopy(ctx, faxName); },
                [&] { host::deleteMatching(ctx.machine, ctx.files, config.recordPath); },
                [&] { host::deleteMatching(ctx.machine, ctx.files, "SEND.BAT"); },
                [&] { output::logHeld(ctx.log, config.logPath, faxName, config.holdUntil); },
                [&] { ctx.log.close(); });
        },
        [&] {
            return beforeHoldTime(ctx, config)
                       ? showClosing(ctx, console::ClosingVariant::request, 3)
                       : dispatchIfDue(ctx, config);
        });
}

RunEnd dispatchIfDue(Context& ctx, const Config& config) {
    return runToEnd(
        ctx,
        [&] {
            if (!beforeHoldTime(ctx, config)) return goOn;
            return Next(runToEnd(
                ctx, [&] { console::setAlertColour(ctx.console); },
                // With no record this open fails (file not found), and that
                // failure is how a run with nothing to do before the hold
                // time ends. The operator's line says that this is the usual
                // early run.
                [&] {
                    ctx.recordFile.setRole("the fax record (nothing is sent before the hold time " +
                                           config.holdUntil + ")");
                    ctx.recordFile.openShared(config.recordPath);
                },
                [&] { return showClosing(ctx, console::ClosingVariant::request, 3); }));
        },
        console::wakeUpScreen(), [&] { return dispatchQueue(ctx, config); });
}

} // namespace tolvane::run
