// Where tolvane-report gets its log and puts its chart: the station's log
// as tolvane finds it (TOLVANE.CFG in the current folder, value 5, the path
// rules and the drive table of the machine), or a file by host path.
#pragma once

#include "host/machine.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::report {

struct LogText {
    std::string bytes;
    std::string where; // the log's path for the report's heading
};

// The log that TOLVANE.CFG in the current folder names, read through the
// machine while other programs may have it open. nullopt, and the reason
// with what to do in `error`, when the configuration or the log cannot be
// read.
std::optional<LogText> readStationLog(host::Machine& machine, std::string& error);

// A log named by its host path.
std::optional<LogText> readLogFile(const std::string& path, std::string& error);

// The chart written to a host path, in place of a file there; false, and
// why in `error`, when it cannot be.
bool writeChart(const std::string& path, std::string_view svg, std::string& error);

} // namespace tolvane::report
