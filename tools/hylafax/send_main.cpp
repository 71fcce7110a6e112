// bgfax-hylafax: BGFAX /SEND FILE NUMBER through a HylaFAX server.
// See doc/bgfax-hylafax.1.
#include "host/posix_machine.h"
#include "hylafax/job.h"
#include "hylafax/send.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::string error;
    const auto machine = tolvane::host::PosixMachine::create(error);
    // No machine means the settings were not looked up and no LOG path is known, so the reason
    // goes to standard error and the exit code is the bridge's own fault.
    if (!machine) {
        std::fprintf(stderr, "bgfax-hylafax: %s\n", error.c_str());
        return tolvane::hylafax::bridgeFault;
    }
    return tolvane::hylafax::runSendBridge(*machine,
                                           std::vector<std::string>(argv + 1, argv + argc));
}
