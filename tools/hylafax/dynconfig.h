// The refusal program: HylaFAX's DynamicConfig for a TOLVANE station.
// faxgetty runs it before it answers a call, with the modem's device and
// the call's CallID values:
//   tolvane-hylafax-dynconfig [-c SETTINGS] device [callid ...]
// and takes each line it prints as a setting of the modem for that call.
// When the caller's number (picked out of the CallID values as the receive
// hook picks it) is in the station's sender list, it prints the one line
// "RejectCall: true" and the call is refused unanswered; otherwise it
// prints nothing. See doc/tolvane-hylafax-dynconfig.1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::hylafax {

// All that the program ever prints: nothing of the call goes into it.
inline constexpr std::string_view refuseSetting = "RejectCall: true\n";

struct CallAnswer {
    bool refuse = false; // print refuseSetting
    int status = 0;      // the exit status: 1 when the program could not tell
};

// Whether to refuse the call, from the program's arguments after its own
// name. The program's own trouble (no settings, a configuration or sender
// list it cannot read) never refuses a call: it is said on the LOG and the
// system log, and the call is let in to be screened as every other.
CallAnswer screenCall(const std::vector<std::string>& arguments);

} // namespace tolvane::hylafax
