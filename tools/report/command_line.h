// tolvane-report's command line:
//   tolvane-report [--since MM-DD-YYYY] [--svg FILE] [LOG]
#pragma once

#include "report/activity.h"

#include <optional>
#include <span>
#include <string>

namespace tolvane::report {

inline constexpr const char* usage =
    "usage: tolvane-report [--since MM-DD-YYYY] [--svg FILE] [LOG]\n"
    "  sums up the activity log by day: the log that TOLVANE.CFG in the current\n"
    "  folder names (as tolvane finds it, through DOSDRIVES), or LOG, a host path.\n"
    "  --since MM-DD-YYYY  only that day and the days after it (dates as the log\n"
    "                      writes them)\n"
    "  --svg FILE          also draw the last 30 days as a bar chart into FILE\n";

struct Arguments {
    std::optional<Day> since;
    std::optional<std::string> svg;
    std::optional<std::string> log; // a host path; else the station's log
    bool help = false;
};

// The arguments after the program's name; nullopt, and what is wrong in
// `error`, for a command line of another form. Each option also takes its
// value after "=".
std::optional<Arguments> parseArguments(std::span<const std::string> arguments, std::string& error);

} // namespace tolvane::report
