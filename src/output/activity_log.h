// The activity log: one appended line per event.
#pragma once

#include "host/machine.h"
#include "output/line_writer.h"

#include <string_view>

namespace tolvane::output {

// The log is a LineWriter used in append mode; these write its line forms.
// logForwarded, logNotForwarded, logForwardFailed and logHeld leave closing
// to the caller; logDispatched and logSendFailed first close the log if it
// is open and leave it open after their line.
void logForwarded(LineWriter& log, host::Machine& machine, std::string_view logPath,
                  std::string_view faxName, std::string_view senderId);
void logNotForwarded(LineWriter& log, host::Machine& machine, std::string_view logPath,
                     std::string_view faxName, std::string_view senderId);
// A fax forwarded at once whose sending failed: the received line, then
// " was NOT forwarded, sending failed with ERRORLEVEL " and the status.
void logForwardFailed(LineWriter& log, host::Machine& machine, std::string_view logPath,
                      std::string_view faxName, std::string_view senderId, int status);
void logHeld(LineWriter& log, std::string_view logPath, std::string_view faxName,
             std::string_view holdUntil);
// A queued fax sent: "FAX ", the queued file, " SENT TO ", the number, the
// clock.
void logDispatched(LineWriter& log, host::Machine& machine, std::string_view logPath,
                   std::string_view recName, std::string_view forwardNumber);
// A queued fax whose sending failed, kept as its mark: "FAX ", the queued
// file, " FAILED, KEPT AS ", the mark, ", ERRORLEVEL ", the status, the
// clock.
void logSendFailed(LineWriter& log, host::Machine& machine, std::string_view logPath,
                   std::string_view recName, std::string_view mark, int status);

} // namespace tolvane::output
