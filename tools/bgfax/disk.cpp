/*
 * Adds bytes to the end of a file through the machine, making the file when the open reports it
 * missing.
 */
#include "bgfax/disk.h"

#include "host/dos_path.h"
#include "host/whole_file.h"

namespace tolvane::bgfax {

using host::DosError;

bool appendFile(host::Machine& machine, const std::string& full, std::string_view bytes,
                bool durable) {
    host::Handle handle = -1;
    const DosError refused =
        machine.open(full, host::Access::append, host::Sharing::compatibility, handle);
    if (refused == DosError::fileNotFound) {
        // A new file needs its folder synced as well, or its entry could be lost although its
        // bytes are on the disk.
        return host::writeWholeFile(machine, full, bytes) &&
               (!durable || (machine.sync(full) == DosError::none &&
                             machine.sync(host::dospath::directoryOf(full)) == DosError::none));
    }
    if (refused != DosError::none) return false;
    return host::writeAndClose(machine, handle, bytes) &&
           (!durable || machine.sync(full) == DosError::none);
}

} // namespace tolvane::bgfax
