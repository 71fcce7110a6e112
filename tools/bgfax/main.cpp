// bgfax: the simulated fax line on the POSIX host.
//   bgfax /SEND [/AGAIN] FILE [DEST]
//   bgfax /RECEIVE FAXNAME SENDERID RECORDPATH
// See doc/stand-ins.md.
#include "bgfax/bgfax.h"
#include "host/posix_machine.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::string error;
    const auto machine = tolvane::host::PosixMachine::create(error);
    if (!machine) {
        std::fprintf(stderr, "bgfax: %s\n", error.c_str());
        return tolvane::bgfax::lineFault;
    }
    return tolvane::bgfax::runBgfax(*machine, std::vector<std::string>(argv + 1, argv + argc));
}
