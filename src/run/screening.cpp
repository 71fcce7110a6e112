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

#include <optional>

namespace tolvane::run {

namespace {

[[noreturn]] void dropScreenedFax(Context& ctx, const Config& config,
                                  const input::FaxRecord& record) {
    // The log line is written while the start-up folder is still current.
    poll(ctx);
    output::logNotForwarded(ctx.log, ctx.machine, config.logPath, record.faxName, record.senderId);
    poll(ctx);
    ctx.files.closeAll();
    poll(ctx);
    enterFaxDirectory(ctx, config);
    // Only now that the line is on the disk does the record go.
    poll(ctx);
    host::deleteMatching(ctx.machine, ctx.files, config.recordPath);
    poll(ctx);
    console::showMatch(ctx.console);
    poll(ctx);
    console::showClosing(ctx.console, console::ClosingVariant::thanks, 2);
}

// The fax program could not send the fax. The fax file stays where it is;
// the line saying so reaches the disk before the record goes, so a run cut
// short in between leaves the record and the next run tries again.
[[noreturn]] void logUnsentFax(Context& ctx, const Config& config, const input::FaxRecord& record,
                               int status) {
    ctx.failedSendings.push_back(std::string(host::dospath::withoutTrailingBlanks(record.faxName)) +
                                 " was not forwarded (ERRORLEVEL " + std::to_string(status) +
                                 "), it stays in the fax folder");
    poll(ctx);
    output::logForwardFailed(ctx.log, ctx.machine, config.logPath, record.faxName, record.senderId,
                             status);
    poll(ctx);
    ctx.files.closeAll();
    poll(ctx);
    host::deleteMatching(ctx.machine, ctx.files, config.recordPath);
    poll(ctx);
    host::deleteMatching(ctx.machine, ctx.files, "SEND.BAT");
    poll(ctx);
    console::showClosing(ctx.console, console::ClosingVariant::thanks, doneCode(ctx));
}

} // namespace

void screenNewFax(Context& ctx, const Config& config) {
    poll(ctx);
    input::openRecordAndList(ctx.recordFile, config.recordPath, ctx.senderList,
                             config.senderListPath);
    poll(ctx);
    const input::FaxRecord record = input::readFaxRecord(ctx.recordFile);
    poll(ctx);
    if (input::isListed(ctx.senderList, record.senderId)) dropScreenedFax(ctx, config, record);

    poll(ctx);
    console::showNoMatch(ctx.console);
    poll(ctx);
    ctx.recordFile.close();
    ctx.senderList.close();
    poll(ctx);
    host::pause(ctx.machine, 3);
    poll(ctx);
    enterFaxDirectory(ctx, config);
    if (!holdsNewFaxes(config)) {
        poll(ctx);
        checkFaxProgram(ctx);
    }
    poll(ctx);
    output::writeSendImmediate(ctx.script, record.faxName, config.forwardNumber);
    poll(ctx);
    if (holdsNewFaxes(config)) holdFax(ctx, config, record.faxName);

    poll(ctx);
    const int status = runScript(ctx, "SEND.BAT");
    poll(ctx);
    console::clearScreen(ctx.console);
    if (status != 0) logUnsentFax(ctx, config, record, status);
    // The fax has gone out: its line is on the disk before the record goes,
    // with no break between, so that no cut leaves a sent fax unlogged. A
    // line the disk cannot take does not keep the record (the next run
    // would send the fax again): the record goes, then the run fails.
    poll(ctx);
    std::optional<failure::Failure> unlogged = output::logForwarded(
        ctx.log, ctx.machine, config.logPath, record.faxName, record.senderId);
    host::deleteMatching(ctx.machine, ctx.files, config.recordPath);
    if (unlogged) {
        unlogged->detail.reason += "; the line that " +
                                   std::string(host::dospath::withoutTrailingBlanks(record.faxName)) +
                                   " was forwarded is missing (the fax went out)";
        failure::raiseFailure(unlogged->kind, std::move(unlogged->detail));
    }
    poll(ctx);
    host::deleteMatching(ctx.machine, ctx.files, "SEND.BAT");
    poll(ctx);
    ctx.files.closeAll();
    poll(ctx);
    console::showClosing(ctx.console, console::ClosingVariant::thanks, 3);
}

} // namespace tolvane::run
