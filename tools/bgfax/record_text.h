// What a received fax leaves behind besides its record (whose line the
// station's rules make: input::faxRecordLine): the simulated fax file.
// Pure functions over text.
#pragma once

#include "host/machine.h"

#include <string>
#include <string_view>

namespace tolvane::bgfax {

// The contents of the simulated fax.
std::string faxContents(std::string_view senderId, const host::DateTime& received);

} // namespace tolvane::bgfax
