// The path rules against the machine's current drive and folders, and the
// change of the current folder; every refusal the failure it stands for.
#pragma once

#include "host/dos_path.h"
#include "host/machine.h"

#include <string>
#include <string_view>

namespace tolvane::host {

// The path rules. bad-file-name, device-unavailable. `doing` says what the
// path was for, should it fail ("opening the sender list").
std::string resolvePath(Machine& machine, std::string_view path, std::string_view doing = {});

// The path rules for a path that names one file to open: an empty path is
// bad-file-name-or-number, a wildcard bad-file-name.
std::string resolveFilePath(Machine& machine, std::string_view path, std::string_view doing = {});

// Make a directory current on the drive it names; the current drive never
// changes. Gives the full path of the directory now current there
// ("C:\BGFAX\FAX"), which a later change can use to come back to it.
// path-access, path-not-found.
std::string changeDirectory(Machine& machine, std::string_view path);

// The path rules against the machine's current drive and directories, the
// full path in `full`; a disk fault while they are asked for fails at once.
dospath::PathError resolveOn(Machine& machine, std::string_view path, std::string& full,
                             std::string_view doing);

} // namespace tolvane::host
