// A command run through the command interpreter.
#pragma once

#include "host/machine.h"

#include <string>
#include <string_view>

namespace tolvane::host {

// The command interpreter runCommand starts: the first COMSPEC entry (in
// capitals), or else COMMAND.COM in the root of the current drive; `named`
// tells which.
std::string interpreter(Machine& machine, bool& named);

// Run a command through the interpreter ("/C" and the command), wait, and
// give the interpreter's exit status (a program ended by a signal counts
// as one that failed: never 0). The keyboard is handed back around it.
// illegal-function-call, out-of-memory.
int runCommand(Machine& machine, std::string_view command);

} // namespace tolvane::host
