// The fax line's transcript is added to through the machine (whole files
// are read and written with host::readWholeFile and host::writeWholeFile).
#pragma once

#include "host/machine.h"

#include <string>
#include <string_view>

namespace tolvane::bgfax {

// Bytes added at the end of a file, which is made when missing; durable:
// on the disk before it returns (the file, and the folder of one it made).
bool appendFile(host::Machine& machine, const std::string& full, std::string_view bytes,
                bool durable = false);

} // namespace tolvane::bgfax
