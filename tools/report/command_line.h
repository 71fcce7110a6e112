// tolvane-report's command line:
//   tolvane-report [--since MM-DD-YYYY] [--svg FILE] [--hook-log FILE] [LOG]
#pragma once

#include "report/activity.h"

#include <optional>
#include <span>
#include <string>

namespace tolvane::report {

inline constexpr const char* usage =
    "usage: tolvane-report [--since MM-DD-YYYY] [--svg FILE] [--hook-log FILE] [LOG]\n"
    "  sums up the activity log by day: the log that TOLVANE.CFG in the current\n"
    "  folder names (as tolvane finds it, through DOSDRIVES), or LOG, a host path.\n"
    "  --since MM-DD-YYYY  only that day and the days after it (dates as the log\n"
    "                      writes them)\n"
    "  --svg FILE          also draw the last 30 days as a bar chart into FILE\n"
    "  --hook-log FILE     count the calls refused before they were answered from\n"
    "                      FILE, the HylaFAX receive hook's LOG (without it: the LOG\n"
    "                      that the hook's settings name, TOLVANE_HYLAFAX_RCVD or\n"
    "                      /etc/tolvane/hylafax-rcvd.conf, when there are any)\n";

struct Arguments {
    std::optional<Day> since;
    std::optional<std::string> svg;
    std::optional<std::string> log;     // a host path; else the station's log
    std::optional<std::string> hookLog; // a host path; else the one the hook's settings name
    bool help = false;
};

// The arguments after the program's name; nullopt, and what is wrong in
// `error`, for a command line of another form. Each option also takes its
// value after "=".
std::optional<Arguments> parseArguments(std::span<const std::string> arguments, std::string& error);

} // namespace tolvane::report
