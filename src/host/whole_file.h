// A whole (small) file read or written through the machine in one go.
#pragma once

#include "host/machine.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::host {

// The contents of the file at a full path, opened in the given sharing mode
// (deny-none unless told); nullopt when it cannot be opened or read, or when
// it holds more than atMost bytes (then no more than one block past atMost
// is read).
std::optional<std::string> readWholeFile(Machine& machine, const std::string& full,
                                         std::size_t atMost = std::string::npos,
                                         Sharing sharing = Sharing::denyNone);

// The bytes written through an open handle, which is then closed whatever
// happened; false when the write or the close failed or fell short.
bool writeAndClose(Machine& machine, Handle handle, std::string_view bytes);

// A file made (or replaced) with these bytes; false when any step fails.
// Given an original (see Machine::createCopy), the file is a copy of it and
// gets no wider access rights than it has.
bool writeWholeFile(Machine& machine, const std::string& full, std::string_view bytes,
                    std::string_view original = {});

} // namespace tolvane::host
