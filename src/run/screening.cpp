// A new fax: screened out, forwarded at once, or handed to the hold queue.
#include "console/screens.h"
#include "failure/failure.h"
#include "host/clock_text.h"
#include "host/dos_path.h"
#include "host/file_operations.h"
#include "input/fax_record.h"
#include "output/activity_log.h"
#include "output/scripts.h"
#include "run/flows.h"
#include "run/step_runner.h"

#include <optional>

namespace tolvane::run {

namespace {

RunEnd dropScreenedFax(Context& ctx, const Config& config, const input::FaxRecord& record) {
    return runToEnd(
        ctx,
        // The line and the record's end are one hand-over, so that no break
        // leaves the record for a second line of the same fax.
        [&] {
            runHandOver(
                ctx,
                // The log line is written while the start-up folder is still
                // current.
                [&] {
                    output::logNotForwarded(ctx.log, ctx.machine, config.logPath, record.faxName,
                                            record.senderId);
                },
                [&] { ctx.files.closeAll(); }, [&] { enterFaxDirectory(ctx, config); },
                // Only now that the line is on the disk does the record go.
                [&] { host::deleteMatching(ctx.machine, ctx.files, config.recordPath); });
        },
        console::matchScreen(),
        [&] { return showClosing(ctx, console::ClosingVariant::thanks, 2); });
}

// The fax program could not send the fax. The fax file stays where it is;
// the line saying so reaches the disk before the record goes, so a run cut
// short in between leaves the record and the next run tries again.
void logUnsentFax(Context& ctx, const Config& config, const input::FaxRecord& record, int status) {
    ctx.failedSendings.push_back(std::string(host::dospath::withoutTrailingBlanks(record.faxName)) +
                                 " was not forwarded (ERRORLEVEL " + std::to_string(status) +
                                 "), it stays in the fax folder");
    output::logForwardFailed(ctx.log, ctx.machine, config.logPath, record.faxName, record.senderId,
                             status);
    ctx.files.closeAll();
    host::deleteMatching(ctx.machine, ctx.files, config.recordPath);
}

// The fax has gone out: its line is on the disk before the record goes,
// with no break between, so that no cut leaves a sent fax unlogged. A line the
// disk cannot take does not keep the record (the next run would send the
// fax again): the record goes, then the run fails.
void logForwardedFax(Context& ctx, const Config& config, const input::FaxRecord& record) {
    std::optional<failure::Failure> unlogged =
        output::logForwarded(ctx.log, ctx.machine, config.logPath, record.faxName, record.senderId);
    host::deleteMatching(ctx.machine, ctx.files, config.recordPath);
    if (!unlogged) return;
    unlogged->detail.reason += "; the line that " +
                               std::string(host::dospath::withoutTrailingBlanks(record.faxName)) +
                               " was forwarded is missing (the fax went out)";
    failure::raiseFailure(unlogged->kind, std::move(unlogged->detail));
}

} // namespace

RunEnd screenNewFax(Context& ctx, const Config& config) {
    input::FaxRecord record;
    int status = 0;
    return runToEnd(
        ctx,
        [&] {
            input::openRecordAndList(ctx.recordFile, config.recordPath, ctx.senderList,
                                     config.senderListPath);
        },
        [&] { record = input::readFaxRecord(ctx.recordFile); },
        [&] {
            return input::isListed(ctx.senderList, record.senderId)
                       ? Next(dropScreenedFax(ctx, config, record))
                       : goOn;
        },
        console::noMatchScreen(),
        [&] {
            ctx.recordFile.close();
            ctx.senderList.close();
        },
        [&] { host::pause(ctx.machine, 3); }, [&] { enterFaxDirectory(ctx, config); },
        [&] {
            if (!holdsNewFaxes(config)) checkFaxProgram(ctx);
        },
        [&] { output::writeSendImmediate(ctx.script, record.faxName, config.forwardNumber); },
        [&] { return holdsNewFaxes(config) ? Next(holdFax(ctx, config, record.faxName)) : goOn; },
        // The sending's end and its account are one hand-over: a break
        // between them would leave a fax that went out unlogged, with its
        // record there for a second sending.
        [&] {
            runHandOver(
                ctx, [&] { status = runScript(ctx, "SEND.BAT"); },
                [&] { console::clearScreen(ctx.console); },
                [&] {
                    if (status != 0)
                        logUnsentFax(ctx, config, record, status);
                    else
                        logForwardedFax(ctx, config, record);
                });
        },
        [&] { host::deleteMatching(ctx.machine, ctx.files, "SEND.BAT"); },
        [&] { ctx.files.closeAll(); },
        // 3, or 4 when the fax could not be sent.
        [&] { return showClosing(ctx, console::ClosingVariant::thanks, doneCode(ctx)); });
}

} // namespace tolvane::run
