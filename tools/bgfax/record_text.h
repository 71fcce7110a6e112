// What a received fax leaves behind: the fax file and the fax record.
// Pure functions over text.
#pragma once

#include "host/machine.h"

#include <string>
#include <string_view>

namespace tolvane::bgfax {

constexpr std::size_t faxNameWidth = 11;
constexpr std::size_t senderIdWidth = 12;

// The fax record, one CR LF ended line of three fields:
//   BGFAX,1,RX 01-02-2000 13:05:09 PORT 1   FAX0001.FAX  JUNKFAX
// The third field holds 32 characters of call data, the fax name at
// characters 33 to 43 and the sender's identifier at 46 to 57, each padded
// with blanks to its width. Longer names are cut to the width.
std::string recordLine(std::string_view faxName, std::string_view senderId,
                       const host::DateTime& received);

// The contents of the simulated fax.
std::string faxContents(std::string_view senderId, const host::DateTime& received);

} // namespace tolvane::bgfax
