#include "bgfax/disk.h"

namespace tolvane::bgfax {

using host::DosError;

namespace {

bool writeAll(host::Machine& machine, host::Handle handle, std::string_view bytes) {
    std::size_t written = 0;
    if (bytes.empty()) return true;
    return machine.write(handle, std::span<const char>(bytes.data(), bytes.size()), written) ==
               DosError::none &&
           written == bytes.size();
}

} // namespace

bool writeFile(host::Machine& machine, const std::string& full, std::string_view bytes,
               std::string_view original) {
    host::Handle handle = -1;
    const DosError refused = original.empty() ? machine.create(full, handle)
                                              : machine.createCopy(full, original, handle);
    if (refused != DosError::none) return false;
    const bool written = writeAll(machine, handle, bytes);
    const bool closed = machine.close(handle) == DosError::none;
    return written && closed;
}

bool appendFile(host::Machine& machine, const std::string& full, std::string_view bytes) {
    host::Handle handle = -1;
    const DosError refused =
        machine.open(full, host::Access::append, host::Sharing::compatibility, handle);
    if (refused == DosError::fileNotFound) return writeFile(machine, full, bytes);
    if (refused != DosError::none) return false;
    const bool written = writeAll(machine, handle, bytes);
    const bool closed = machine.close(handle) == DosError::none;
    return written && closed;
}

} // namespace tolvane::bgfax
