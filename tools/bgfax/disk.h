// Whole files through the machine, for the fax line's small files.
#pragma once

#include "host/machine.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::bgfax {

// The contents of a file; nullopt when it cannot be opened or read.
std::optional<std::string> readFile(host::Machine& machine, const std::string& full);

// A file made (or replaced) with these bytes; false when any step fails.
bool writeFile(host::Machine& machine, const std::string& full, std::string_view bytes);

// Bytes added at the end of a file, which is made when missing.
bool appendFile(host::Machine& machine, const std::string& full, std::string_view bytes);

} // namespace tolvane::bgfax
