// The full path of a path text on a machine, for the stand-in programs,
// which judge a refusal themselves (resolvePath() fails the run instead).
#pragma once

#include "host/machine.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::host {

// The full path of a path text against the current drive and directory;
// nullopt when the text breaks the path rules, names no drive, or the
// machine cannot tell the drive's current directory.
std::optional<std::string> fullPath(Machine& machine, std::string_view text);

} // namespace tolvane::host
