/*
 * Ends the run by exception; 256 becomes 0, -1 becomes 255.
 */
#include "host/services.h"

namespace tolvane::host {

void endRun(int exitCode) {
    throw RunEnd{exitCode & 0xFF};
}

} // namespace tolvane::host
