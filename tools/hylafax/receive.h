// The receive hook: HylaFAX's FaxRcvdCmd for a TOLVANE station. faxgetty
// runs it through sh -c, as the fax user, in the spool folder:
//   tolvane-hylafax-rcvd [-c SETTINGS] qfile devid commid error-msg [callid ...]
// It puts the received TIFF into the station's fax folder under a DOS name
// of its own, writes the fax record as the fax program would, and runs
// TOLVANE in the station's start-up folder. See doc/tolvane-hylafax-rcvd.1.
#pragma once

#include "host/host_process.h"
#include "host/machine.h"
#include "hylafax/hook_log.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::hylafax {

// The lock that lets one hook at a time hand a fax to the station, in its
// fax folder.
inline constexpr const char* hookLockName = "HYLAFAX.LCK";

// Where a station takes its faxes, as full DOS paths: the fax folder and
// the fax record of its TOLVANE.CFG; whether its hold mode holds new
// faxes; and its sender list as TOLVANE.CFG gives it (empty: the hook does
// not look at the list).
struct Station {
    std::string faxFolder;
    std::string recordPath;
    bool holdsNewFaxes = false;
    std::string senderListPath = {};
};

// A fax HylaFAX received.
struct ReceivedFax {
    std::string qfile;    // as HylaFAX names it (recvq/fax000000123.tif), for the log
    std::string tiffPath; // its host path, whose access rights the copies get
    std::string bytes;    // its contents
    std::string sender;   // the sender's identifier (the TSI), fit for the record
    // The caller's number, fit for the record, when the call gave one and
    // the hook screens by it: it goes into the record in place of the TSI
    // when the sender list holds it and not the TSI.
    std::optional<std::string> callerNumber = {};
};

// Runs `start` (TOLVANE started through the machine and waited for) with
// its standard error caught, and gives back what it wrote there.
using CatchErrors = std::function<std::string(const std::function<void()>& start)>;

// A line the hook says, and its level in the system log.
using Say = std::function<void(const std::string& line, host::process::LogLevel level)>;

// What the hand-over came to.
struct HandedOver {
    bool handed = false;       // the fax and its record reached the station
    std::string faxName;       // the fax's name in the fax folder, once written there
    std::optional<int> status; // TOLVANE's exit code; none when it did not run
    std::string sender;        // the sender's identifier the record names
};

// Hands the fax to the station and runs TOLVANE for it: the fax and its
// record are written whole and on the disk with their folders before
// TOLVANE starts. The record names the TSI, or the caller's number when
// the station's sender list (read as TOLVANE reads it) holds that and not
// the TSI; the line of TOLVANE's end tells which of them the list holds.
// Not handed, with the reason said, when the fax stays with HylaFAX. Each
// line TOLVANE writes on standard error is said too, when `catchErrors`
// catches them (without it they go where the hook's own standard error
// goes). The line of TOLVANE's end is said at the level of its verdict
// (verdictLevel), every other one as info.
HandedOver handOver(host::Machine& machine, const Station& place, const ReceivedFax& fax,
                    const std::string& tolvane, const Say& say,
                    const CatchErrors& catchErrors = {});

// The verdict faxrcvd gets in TOLVANE_RESULT, from TOLVANE's exit code
// (none: it did not run, or the fax was not handed over) and the hold mode:
// screened (2), forwarded (3, holding off), held (3 or 4, holding on),
// not-forwarded (4, holding off), broken-off (0), failed (1, anything else,
// or no run).
std::string_view verdictOf(const std::optional<int>& status, bool holdsNewFaxes);

// How much a verdict matters in the system log: failed is an error,
// not-forwarded and broken-off are warnings (a fax that someone must see
// to), the others info.
host::process::LogLevel verdictLevel(std::string_view verdict);

// The whole program: its arguments after its own name, and how it was
// called (argv[0], to find tolvane beside it). The exit status: 0 when the
// fax went to the station (whatever TOLVANE made of it) or was a failed
// receive, 1 when it could not be handed over (it stays in HylaFAX's recvq).
int runReceiveHook(const std::vector<std::string>& arguments, const std::string& self);

} // namespace tolvane::hylafax
