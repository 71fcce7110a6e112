// tolvane-check: a look at a station before it goes live. It reads the
// station as tolvane does (the same field reader, path rules and machine),
// changes nothing, and says what each configuration value resolves to and
// what would make a run fail.
#pragma once

#include "host/machine.h"

#include <string>
#include <vector>

namespace tolvane::check {

struct Finding {
    bool fails; // a run would fail (or never do its work); else a warning
    std::string text;
};

struct Report {
    std::vector<std::string> values; // one line per configuration value
    std::vector<Finding> findings;
    bool runWouldWork() const;
};

// Looks at the station whose start-up folder is the current directory. The
// current directory is the same again afterwards.
Report checkStation(host::Machine& machine);

// The report as the program prints it: the values, one line per finding
// ("problem: ..." or "warning: ..."), and a last line with the verdict.
std::string formatReport(const Report& report);

} // namespace tolvane::check
