/*
 * Moves whole files between memory and the machine, telling of a refused step by nullopt or false.
 * Reading gathers blocks until one comes back empty; writing creates the file, then leaves the
 * open handle to writeAndClose.
 */
#include "host/whole_file.h"

#include <array>

namespace tolvane::host {

std::optional<std::string> readWholeFile(Machine& machine, const std::string& full,
                                         std::size_t atMost, Sharing sharing) {
    Handle handle = -1;
    if (machine.open(full, Access::read, sharing, handle) != DosError::none) return std::nullopt;
    std::string bytes;
    std::array<char, 4096> block{};
    bool ok = true;
    for (;;) {
        std::size_t count = 0;
        if (machine.read(handle, block, count) != DosError::none) {
            ok = false;
            break;
        }
        if (count == 0) break;
        bytes.append(block.data(), count);
        // Tested after the append, so exactly atMost bytes still pass: with atMost 4096, a full
        // first block goes on and one byte more fails.
        if (bytes.size() > atMost) {
            ok = false;
            break;
        }
    }
    machine.close(handle);
    if (!ok) return std::nullopt;
    return bytes;
}

bool writeWholeFile(Machine& machine, const std::string& full, std::string_view bytes,
                    std::string_view original) {
    Handle handle = -1;
    const DosError refused = original.empty() ? machine.create(full, handle)
                                              : machine.createCopy(full, original, handle);
    if (refused != DosError::none) return false;
    return writeAndClose(machine, handle, bytes);
}

bool writeAndClose(Machine& machine, Handle handle, std::string_view bytes) {
    std::size_t written = 0;
    // A write that takes fewer bytes than given fails even without an error.
    const bool wrote =
        bytes.empty() || (machine.write(handle, std::span<const char>(bytes.data(), bytes.size()),
                                        written) == DosError::none &&
                          written == bytes.size());
    // Closed in a statement of its own, so a failed write cannot skip it.
    const bool closed = machine.close(handle) == DosError::none;
    return wrote && closed;
}

} // namespace tolvane::host
