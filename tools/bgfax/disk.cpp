/*
 * Adds bytes to the end of a file through the machine: only the answer that the file is missing
 * leads to a new one, and another refusal gives false.
 */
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
    return host::writeAndClose(machine, handle, bytes);
}

} // namespace tolvane::bgfax
