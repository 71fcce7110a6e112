// The station lock: one run at a time on a station.
#pragma once

#include "host/machine.h"

#include <string_view>

namespace tolvane::host {

// The station's lock file in the fax folder.
inline constexpr std::string_view stationLockName = "TOLVANE.LCK";

// One run at a time on a station: take the lock on TOLVANE.LCK in the fax
// folder, the folder resolved as changeDirectory() would make it current
// now, and hold it until the process ends, waiting while another run holds
// it. A break request ends the wait (the run then ends at its next poll).
// A fax folder that does not exist, or a text that names none, takes no
// lock: the run fails at its change to that folder before it changes
// anything there. Any other refusal fails as an open does (too-many-files,
// path-access, ...).
void lockStation(Machine& machine, std::string_view faxDirectory);

} // namespace tolvane::host
