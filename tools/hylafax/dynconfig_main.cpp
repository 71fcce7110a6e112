// tolvane-hylafax-dynconfig: HylaFAX's DynamicConfig for a TOLVANE station.
//   tolvane-hylafax-dynconfig [-c SETTINGS] device [callid ...]
// See doc/tolvane-hylafax-dynconfig.1.
#include "hylafax/dynconfig.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace tolvane::hylafax;
    const CallAnswer answer = screenCall(std::vector<std::string>(argv + 1, argv + argc));
    if (!answer.refuse) return answer.status;
    // The one fixed line, or nothing: faxgetty takes every line as a setting.
    const bool put =
        std::fwrite(refuseSetting.data(), 1, refuseSetting.size(), stdout) == refuseSetting.size();
    return std::fflush(stdout) == 0 && put ? answer.status : 1;
}
