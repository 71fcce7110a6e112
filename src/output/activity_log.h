// The activity log: one appended line per event.
#pragma once

#include "host/machine.h"
#include "output/line_writer.h"

#include <string_view>

namespace tolvane::output {

// The log is a LineWriter used in append mode; these write its four line
// forms. The first three leave closing to the caller; logDispatched first
// closes the log if it is open and leaves it open after its line.
void logForwarded(LineWriter& log, host::Machine& machine, std::string_view logPath,
                  std::string_view faxName, std::string_view senderId);
void logNotForwarded(LineWriter& log, host::Machine& machine, std::string_view logPath,
                     std::string_view faxName, std::string_view senderId);
void logHeld(LineWriter& log, std::string_view logPath, std::string_view faxName,
             std::string_view holdUntil);
void logDispatched(LineWriter& log, host::Machine& machine, std::string_view logPath,
                   std::string_view faxName, std::string_view forwardNumber);

} // namespace tolvane::output
