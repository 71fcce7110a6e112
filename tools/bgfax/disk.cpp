#include "bgfax/disk.h"

#include "host/whole_file.h"

namespace tolvane::bgfax {

using host::DosError;

bool appendFile(host::Machine& machine, const std::string& full, std::string_view bytes) {
    host::Handle handle = -1;
    const DosError refused =
        machine.open(full, host::Access::append, host::Sharing::compatibility, handle);
    if (refused == DosError::fileNotFound) return host::writeWholeFile(machine, full, bytes);
    if (refused != DosError::none) return false;
    std::size_t written = 0;
    const bool wrote =
        bytes.empty() || (machine.write(handle, std::span<const char>(bytes.data(), bytes.size()),
                                        written) == DosError::none &&
                          written == bytes.size());
    const bool closed = machine.close(handle) == DosError::none;
    return wrote && closed;
}

} // namespace tolvane::bgfax
