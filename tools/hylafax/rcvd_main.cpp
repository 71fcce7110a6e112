// tolvane-hylafax-rcvd: HylaFAX's FaxRcvdCmd for a TOLVANE station.
//   tolvane-hylafax-rcvd [-c SETTINGS] qfile devid commid error-msg [callid ...]
// See doc/tolvane-hylafax-rcvd.1.
#include "hylafax/receive.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return tolvane::hylafax::runReceiveHook(std::vector<std::string>(argv + 1, argv + argc),
                                            argc > 0 ? argv[0] : "");
}
