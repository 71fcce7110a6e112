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
        if (bytes.size() > atMost) {
            ok = false;
            break;
        }
    }
    machine.close(handle);
    if (!ok) return std::nullopt;
    return bytes;
}

} // namespace tolvane::host
