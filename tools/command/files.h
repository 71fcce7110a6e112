// The interpreter's file commands: COPY and DEL, with DOS's messages.
#pragma once

#include "command/parse.h"
#include "host/machine.h"

namespace tolvane::command {

// Text and a CR LF to the screen.
void writeLine(host::Machine& machine, std::string_view text);

// COPY source [target]: one file or a wildcard source, each copied byte for
// byte. A wildcard target takes its name from each source ("COPY FAX1.REC
// *.BAD" makes FAX1.BAD), a directory target keeps the names, no target
// means the current directory; several sources onto one plain file are
// joined into it. Ends with "        N file(s) copied".
void copyFiles(host::Machine& machine, const Command& command);

// DEL pattern (and ERASE): every normal file that matches; "File not found"
// when none does.
void deleteFiles(host::Machine& machine, const Command& command);

} // namespace tolvane::command
