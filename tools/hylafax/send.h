// The send bridge: BGFAX /SEND FILE NUMBER on a HylaFAX server. It submits
// one job with sendfax (one dial, one try, a kill time), waits until the
// job is done or has failed, and ends with an exit code as the fax program
// would (see job.h). It never tries again by itself: the station's retry
// script does. See doc/bgfax-hylafax.1.
#pragma once

#include "host/posix_machine.h"

#include <string>
#include <vector>

namespace tolvane::hylafax {

// The environment entry that names the settings file; without it the
// bridge reads defaultSendSettings when that exists.
inline constexpr const char* sendSettingsVariable = "BGFAX_HYLAFAX";
inline constexpr const char* defaultSendSettings = "/etc/tolvane/bgfax-hylafax.conf";

// The whole program, given its arguments after its own name.
int runSendBridge(host::PosixMachine& machine, const std::vector<std::string>& arguments);

} // namespace tolvane::hylafax
