// The program's run on a machine: start-up, one of the paths, and the end.
#pragma once

#include "host/machine.h"

namespace tolvane::run {

// Runs the program to its end and gives the exit code (1, 2, 3 or 4, or 0 after
// the break key). Every failure is caught here.
int runProgram(host::Machine& machine);

} // namespace tolvane::run
