/*
 * Turns a path text into a full path by lending dospath::resolve() the machine's current drive and
 * directories; a refusal becomes nullopt.
 */
#include "host/full_path.h"

#include "host/dos_path.h"

namespace tolvane::host {

std::optional<std::string> fullPath(Machine& machine, std::string_view text) {
    // Takes the drive, since each DOS drive keeps its own current directory.
    auto directoryOf = [&machine](char drive) -> std::optional<std::string> {
        std::string directory;
        if (machine.currentDirectory(drive, directory) != DosError::none) return std::nullopt;
        return directory;
    };
    std::string full;
    if (dospath::resolve(text, machine.currentDrive(), directoryOf, full) !=
        dospath::PathError::none)
        return std::nullopt;
    return full;
}

} // namespace tolvane::host
