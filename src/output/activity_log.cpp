// The activity log's line forms. The clock is read as each of its items
// is written, the time before the date, so a line written across midnight
// carries the new day's date.
#include "output/activity_log.h"

#include "host/clock_text.h"
#include "host/dos_path.h"

#include <algorithm>
#include <string>

namespace tolvane::output {

namespace {

// A text cut from the fax record came from the phone line: its control
// bytes go to the log as "?", so that showing the log shows text only.
void writeFromRecord(LineWriter& log, std::string_view text) {
    if (std::none_of(text.begin(), text.end(), host::dospath::isControl)) {
        log.writeItem(text, Separator::none);
        return;
    }
    log.writeItem(host::dospath::printable(text), Separator::none);
}

// The received lines: they differ only in their last item. The line is
// written out but not yet committed.
void writeReceived(LineWriter& log, host::Machine& machine, std::string_view logPath,
                   std::string_view faxName, std::string_view senderId, std::string_view ending) {
    log.openForAppend(logPath);
    log.writeItem(logtext::received, Separator::none);
    writeFromRecord(log, faxName);
    log.writeItem(logtext::receivedAt, Separator::none);
    log.writeItem(host::timeText(machine), Separator::none);
    log.writeItem(logtext::receivedOn, Separator::none);
    log.writeItem(host::dateText(machine), Separator::none);
    log.writeItem(logtext::receivedFrom, Separator::none);
    writeFromRecord(log, senderId);
    log.writeItem(ending, Separator::endOfLine);
}

void logReceived(LineWriter& log, host::Machine& machine, std::string_view logPath,
                 std::string_view faxName, std::string_view senderId, std::string_view ending) {
    writeReceived(log, machine, logPath, faxName, senderId, ending);
    log.commit();
}

// " AT ", the time, " On ", the date, and the line's end.
void writeClock(LineWriter& log, host::Machine& machine) {
    log.writeItem(logtext::clockAt, Separator::none);
    log.writeItem(host::timeText(machine), Separator::none);
    log.writeItem(logtext::clockOn, Separator::none);
    log.writeItem(host::dateText(machine), Separator::endOfLine);
}

} // namespace

std::optional<failure::Failure> logForwarded(LineWriter& log, host::Machine& machine,
                                             std::string_view logPath, std::string_view faxName,
                                             std::string_view senderId) {
    writeReceived(log, machine, logPath, faxName, senderId, logtext::forwarded);
    return log.tryCommit();
}

void logNotForwarded(LineWriter& log, host::Machine& machine, std::string_view logPath,
                     std::string_view faxName, std::string_view senderId) {
    logReceived(log, machine, logPath, faxName, senderId, logtext::notForwarded);
}

void logForwardFailed(LineWriter& log, host::Machine& machine, std::string_view logPath,
                      std::string_view faxName, std::string_view senderId, int status) {
    logReceived(log, machine, logPath, faxName, senderId,
                std::string(logtext::forwardFailed) + std::to_string(status));
}

void logHeld(LineWriter& log, std::string_view logPath, std::string_view faxName,
             std::string_view holdUntil) {
    log.openForAppend(logPath);
    log.writeItem(logtext::fax, Separator::none);
    writeFromRecord(log, faxName);
    log.writeItem(logtext::heldUntil, Separator::none);
    log.writeItem(holdUntil, Separator::endOfLine);
    log.commit();
}

namespace {

// The log stays open from one queued fax's line to the next; each line is
// written after closing and opening it again. "FAX " and the queued file.
void startQueueLine(LineWriter& log, std::string_view logPath, std::string_view recName) {
    if (log.isOpen()) log.close();
    log.openForAppend(logPath);
    log.writeItem(logtext::fax, Separator::none);
    log.writeItem(recName, Separator::none);
}

} // namespace

std::optional<failure::Failure> logDispatched(LineWriter& log, host::Machine& machine,
                                              std::string_view logPath, std::string_view recName,
                                              std::string_view forwardNumber) {
    startQueueLine(log, logPath, recName);
    log.writeItem(logtext::sentTo, Separator::none);
    log.writeItem(forwardNumber, Separator::none);
    writeClock(log, machine);
    return log.tryCommit();
}

void logSendFailed(LineWriter& log, host::Machine& machine, std::string_view logPath,
                   std::string_view recName, std::string_view mark, int status) {
    startQueueLine(log, logPath, recName);
    log.writeItem(logtext::keptAs, Separator::none);
    log.writeItem(mark, Separator::none);
    log.writeItem(logtext::errorLevel, Separator::none);
    log.writeItem(std::to_string(status), Separator::none);
    writeClock(log, machine);
    log.commit();
}

} // namespace tolvane::output
