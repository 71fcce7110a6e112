// A whole (small) file read through the machine in one go.
#pragma once

#include "host/machine.h"

#include <optional>
#include <string>

namespace tolvane::host {

// The contents of the file at a full path, opened deny-none; nullopt when it
// cannot be opened or read.
std::optional<std::string> readWholeFile(Machine& machine, const std::string& full);

} // namespace tolvane::host
