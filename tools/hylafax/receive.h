// The receive hook: HylaFAX's FaxRcvdCmd for a TOLVANE station. faxgetty
// runs it through sh -c, as the fax user, in the spool folder:
//   tolvane-hylafax-rcvd [-c SETTINGS] qfile devid commid error-msg [callid ...]
// It puts the received TIFF into the station's fax folder under a DOS name
// of its own, writes the fax record as the fax program would, and runs
// TOLVANE in the station's start-up folder. See doc/tolvane-hylafax-rcvd.1.
#pragma once

#include <string>
#include <vector>

namespace tolvane::hylafax {

// The environment entry that names the settings file when no -c is given.
inline constexpr const char* receiveSettingsVariable = "TOLVANE_HYLAFAX_RCVD";
// The lock that lets one hook at a time hand a fax to the station, in its
// fax folder.
inline constexpr const char* hookLockName = "HYLAFAX.LCK";

// The whole program: its arguments after its own name, and how it was
// called (argv[0], to find tolvane beside it). The exit status: 0 when the
// fax went to the station (whatever TOLVANE made of it) or was a failed
// receive, 1 when it could not be handed over (it stays in HylaFAX's recvq).
int runReceiveHook(const std::vector<std::string>& arguments, const std::string& self);

} // namespace tolvane::hylafax
