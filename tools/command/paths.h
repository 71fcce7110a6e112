// Names on the machine as the interpreter sees them: directories, the target
// names of COPY, and the program a command word names (full paths come from
// host/full_path.h).
#pragma once

#include "host/dos_path.h"
#include "host/machine.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::command {

// Whether a full path names an existing directory (a root, or a path that
// ends in a separator, included).
bool isDirectory(host::Machine& machine, std::string_view fullPath);

using host::dospath::hasWildcard;

// The name COPY gives the copy of `source` under a target pattern, DOS
// fashion: name part and extension apart, a '?' takes the source's
// character at its place, a '*' the rest of the source's part
// ("*.BAD" with FAX1.REC -> FAX1.BAD; "*.REC" with X -> X.REC).
std::string targetName(std::string_view pattern, std::string_view source);

// What a command word names: a program to execute, or a batch file to read.
struct Program {
    std::string path; // what Machine::execute (or open, for a batch file) takes
    bool batch = false;
};

// The program a command word names, letter case not mattering: a path as
// given (NAME.COM, NAME.EXE, NAME.BAT tried in turn when it has no
// extension), or a bare name in the current directory, then along PATH.
std::optional<Program> locateProgram(host::Machine& machine, std::string_view word);

} // namespace tolvane::command
