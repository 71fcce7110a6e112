// tolvane-check: run in a station's start-up folder, as tolvane would be, it
// shows what each configuration value resolves to and what would make a run
// fail, and changes nothing. Exit code 0 when a run would work, 1 when not.
#include "check/station_check.h"
#include "host/posix_machine.h"

#include <cstdio>
#include <string>

int main() {
    std::string error;
    const auto machine = tolvane::host::PosixMachine::create(error);
    if (!machine) {
        std::fprintf(stderr, "tolvane-check: %s\n", error.c_str());
        return 1;
    }
    const tolvane::check::Report report = tolvane::check::checkStation(*machine);
    machine->writeOutput(tolvane::check::formatReport(report));
    return report.runWouldWork() ? 0 : 1;
}
