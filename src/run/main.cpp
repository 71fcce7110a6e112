// TOLVANE: screens a newly received fax and forwards, holds or drops it.
// Takes no arguments; whatever the command line holds is ignored.
#include "host/posix_machine.h"
#include "run/program.h"

#include <cstdio>

int main() {
    std::string error;
    auto machine = tolvane::host::PosixMachine::create(error);
    if (!machine) {
        std::fprintf(stderr, "tolvane: %s\n", error.c_str());
        return 1;
    }
    // An unattended run's screen usually goes to a file: in one write per
    // pause.
    machine->gatherOutput();
    return tolvane::run::runProgram(*machine);
}
