#include "host/path_resolution.h"

#include "failure/failure.h"
#include "host/dos_errors.h"
#include "host/failure_detail.h"

#include <optional>
#include <string>

namespace tolvane::host {

using failure::FailureKind;
using failure::raiseFailure;

namespace {

// Why a path breaks the path rules, as far as the operator needs to know.
constexpr std::string_view badNameReason =
    "not a DOS path (each name at most 8 characters, a dot and at most 3 more; none of "
    "\" + , ; < = > [ ] |; at most 129 characters in all)";

} // namespace

dospath::PathError resolveOn(Machine& machine, std::string_view path, std::string& full,
                             std::string_view doing) {
    const char drive = machine.currentDrive();
    // Called back with a drive letter. A hardware fault is raised from inside the callback; any
    // other error becomes nullopt, which leaves the verdict to the resolver.
    auto directoryOf = [&](char letter) -> std::optional<std::string> {
        std::string directory;
        const DosError error = machine.currentDirectory(letter, directory);
        if (error == DosError::none) return directory;
        if (auto hardware = hardwareFailure(error))
            raiseFailure(*hardware,
                         {std::string(doing), std::string(path), "", machine.errorText()});
        return std::nullopt;
    };
    return dospath::resolve(path, drive, directoryOf, full);
}

std::string resolvePath(Machine& machine, std::string_view path, std::string_view doing) {
    std::string full;
    switch (resolveOn(machine, path, full, doing)) {
    case dospath::PathError::none:
        return full;
    case dospath::PathError::noDrive:
        raiseFailure(FailureKind::deviceUnavailable,
                     {std::string(doing), std::string(path), "", machine.errorText()});
    case dospath::PathError::badName:
        break;
    }
    raiseFailure(FailureKind::badFileName,
                 {std::string(doing), std::string(path), "", std::string(badNameReason)});
}

std::string resolveFilePath(Machine& machine, std::string_view path, std::string_view doing) {
    if (path.empty())
        raiseFailure(FailureKind::badFileNameOrNumber,
                     {std::string(doing), "", "", "no path given"});
    std::string full = resolvePath(machine, path, doing);
    // Checked on the resolved path, so a name that breaks the path rules is reported as such
    // first, and the message here shows the full path.
    if (dospath::hasWildcard(full))
        raiseFailure(FailureKind::badFileName,
                     {std::string(doing), full, "", "a wildcard in the name of one file"});
    return full;
}

std::string changeDirectory(Machine& machine, std::string_view path) {
    constexpr std::string_view doing = "changing to the folder";
    const DosError error = machine.changeDirectory(path);
    if (error != DosError::none) {
        failOnHardwareFault(machine, error, doing, path);
        raiseFailure(error == DosError::accessDenied ? FailureKind::pathAccess
                                                     : FailureKind::pathNotFound,
                     detailOf(machine, doing, path, host::MachineReason::yes));
    }
    const bool named = path.size() >= 2 && path[1] == ':';
    const char drive = named ? dospath::upper(path[0]) : machine.currentDrive();
    std::string directory;
    const DosError unread = machine.currentDirectory(drive, directory);
    if (unread != DosError::none) {
        failOnHardwareFault(machine, unread, doing, path);
        raiseFailure(FailureKind::pathNotFound,
                     detailOf(machine, doing, path, host::MachineReason::yes));
    }
    return std::string(1, drive) + ':' + directory;
}

} // namespace tolvane::host
