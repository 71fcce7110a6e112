#include "host/station_lock.h"

#include "failure/failure.h"
#include "host/dos_errors.h"
#include "host/dos_path.h"
#include "host/failure_detail.h"
#include "host/path_resolution.h"

#include <string>

namespace tolvane::host {

using failure::raiseFailure;

void lockStation(Machine& machine, std::string_view faxDirectory) {
    constexpr std::string_view doing = "taking the station lock in";
    // The folder as the change of directory takes its text: as it stands,
    // against the current drive and directory.
    std::string folder;
    if (faxDirectory.empty() || dospath::hasWildcard(faxDirectory) ||
        resolveOn(machine, faxDirectory, folder, doing) != dospath::PathError::none)
        return;
    const std::string lock = dospath::join(folder, stationLockName);
    const DosError error = machine.lockFile(lock);
    if (error == DosError::none || error == DosError::pathNotFound) return;
    failOnHardwareFault(machine, error, doing, lock);
    raiseFailure(openFailure(machine, error),
                 detailOf(machine, doing, lock, host::MachineReason::yes));
}

} // namespace tolvane::host
