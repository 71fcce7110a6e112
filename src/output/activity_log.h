// The activity log: one appended line per event.
#pragma once

#include "host/machine.h"
#include "output/line_writer.h"

#include <optional>
#include <string_view>

namespace tolvane::output {

// The fixed texts of the log's line forms: the writers below put them
// around the values, and tolvane-report reads the log by them.
//   Fax file NAME received at HH:MM:SS on MM-DD-YYYY from SENDER and one of
//     " was forwarded " (its last blank included), " was not forwarded", or
//     " was NOT forwarded, sending failed with ERRORLEVEL " and the status
//   FAX NAME HELD UNTIL HOLDTIME
//   FAX NAME.REC SENT TO NUMBER AT HH:MM:SS On MM-DD-YYYY
//   FAX NAME.REC FAILED, KEPT AS MARK, ERRORLEVEL n AT HH:MM:SS On MM-DD-YYYY
namespace logtext {
inline constexpr std::string_view received = "Fax file ";
inline constexpr std::string_view receivedAt = " received at ";
inline constexpr std::string_view receivedOn = " on ";
inline constexpr std::string_view receivedFrom = " from ";
inline constexpr std::string_view forwarded = " was forwarded ";
inline constexpr std::string_view notForwarded = " was not forwarded";
inline constexpr std::string_view forwardFailed =
    " was NOT forwarded, sending failed with ERRORLEVEL ";
inline constexpr std::string_view fax = "FAX ";
inline constexpr std::string_view heldUntil = " HELD UNTIL ";
inline constexpr std::string_view sentTo = " SENT TO ";
inline constexpr std::string_view keptAs = " FAILED, KEPT AS ";
inline constexpr std::string_view errorLevel = ", ERRORLEVEL ";
inline constexpr std::string_view clockAt = " AT ";
inline constexpr std::string_view clockOn = " On ";
} // namespace logtext

// The log is a LineWriter used in append mode; these write its line forms.
// Each line is on the disk, synced, when its call returns, so that what
// the run does next never comes before the line that reports it.
// logForwarded, logNotForwarded, logForwardFailed and logHeld leave closing
// to the caller; logDispatched and logSendFailed first close the log if it
// is open and leave it open after their line.
// A fax forwarded at once. Like logDispatched, it gives back a line that
// cannot be written out or synced: the fax has gone out.
[[nodiscard]] std::optional<failure::Failure> logForwarded(LineWriter& log, host::Machine& machine,
                                                           std::string_view logPath,
                                                           std::string_view faxName,
                                                           std::string_view senderId);
void logNotForwarded(LineWriter& log, host::Machine& machine, std::string_view logPath,
                     std::string_view faxName, std::string_view senderId);
// A fax forwarded at once whose sending failed: the received line, then
// " was NOT forwarded, sending failed with ERRORLEVEL " and the status.
void logForwardFailed(LineWriter& log, host::Machine& machine, std::string_view logPath,
                      std::string_view faxName, std::string_view senderId, int status);
void logHeld(LineWriter& log, std::string_view logPath, std::string_view faxName,
             std::string_view holdUntil);
// A queued fax sent: "FAX ", the queued file, " SENT TO ", the number, the
// clock. The fax has gone out whatever becomes of its line, so a line that
// cannot be written out or synced is given back rather than raised: the
// fax must still leave the queue before the run fails.
[[nodiscard]] std::optional<failure::Failure> logDispatched(LineWriter& log, host::Machine& machine,
                                                            std::string_view logPath,
                                                            std::string_view recName,
                                                            std::string_view forwardNumber);
// A queued fax whose sending failed, kept as its mark: "FAX ", the queued
// file, " FAILED, KEPT AS ", the mark, ", ERRORLEVEL ", the status, the
// clock.
void logSendFailed(LineWriter& log, host::Machine& machine, std::string_view logPath,
                   std::string_view recName, std::string_view mark, int status);

} // namespace tolvane::output
