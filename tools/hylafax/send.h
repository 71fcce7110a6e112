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

// Its settings file and its LOG: hylafax/bridge_log.h.
// The whole program, given its arguments after its own name.
int runSendBridge(host::PosixMachine& machine, const std::vector<std::string>& arguments);

} // namespace tolvane::hylafax
