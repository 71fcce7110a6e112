// Whole files through the machine, for the fax line's small files (read
// with host::readWholeFile).
#pragma once

#include "host/machine.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::bgfax {

// A file made (or replaced) with these bytes; false when any step fails.
// Given an original (see Machine::createCopy), the file is a copy of it and
// gets no wider access rights than it has.
bool writeFile(host::Machine& machine, const std::string& full, std::string_view bytes,
               std::string_view original = {});

// Bytes added at the end of a file, which is made when missing.
bool appendFile(host::Machine& machine, const std::string& full, std::string_view bytes);

} // namespace tolvane::bgfax
