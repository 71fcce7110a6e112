// tolvane-queue's view of a station: the faxes held in the queue, the
// failed ones kept as their marks, and those forwarded at once that did not
// go and whose fax file is still there; and the resend that puts a failed
// or not-forwarded fax back into the queue. The station is read as tolvane
// reads it (its configuration loader, the path rules, the machine), from
// its start-up folder.
#pragma once

#include "host/machine.h"
#include "hylafax/bridge_log.h"
#include "queue/bridge_reasons.h"
#include "queue/log_entries.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::queue {

enum class Kind { held, failed, notForwarded };

struct QueuedFax {
    Kind kind = Kind::held;
    std::string name;                   // the file in the fax folder, as the search gives it
    std::string queueName;              // NAME.REC: its place in the queue
    std::optional<std::uint64_t> bytes; // nullopt when it cannot be read
    // The line it is known by: its HELD line, the line that kept it as its
    // mark, the line that it was not forwarded; nullopt where the log has
    // none.
    std::optional<LogEntry> logged;
    // Why a resend would refuse it as things stand; empty when it may go.
    std::string caution;
    // Failed and not forwarded: the server's reason, as the send bridge
    // logged it (bridge_reasons.h); nullopt when it is not known.
    std::optional<Reason> reason;
    // Held: since when it waits, the time its queued file was last written
    // as its directory entry keeps it (to two seconds, local time; the
    // HELD line has no clock); nullopt when the search cannot tell.
    std::optional<host::DateTime> since;
    // Held: the sender, where a record of the fax beside the log names it
    // (the HELD line names none); empty when none does.
    std::string sender;
};

struct QueueState {
    std::string faxFolder;     // full DOS path
    std::string faxFolderHost; // where it lies on the host; empty when the machine cannot tell
    std::string logPath;       // full DOS path, as tolvane writes it from the fax folder
    std::string logHost;
    bool logFound = false;
    std::string bridgeLog;  // the send bridge's LOG; empty without one
    std::string bridgeNote; // why no reasons are shown where some would be; empty otherwise
    // Held, then failed, then not forwarded; each group by name.
    std::vector<QueuedFax> faxes;
};

// The station whose start-up folder is current, as it stands; changes
// nothing, takes no lock, and leaves the start-up folder current. A station
// that cannot be read fails as a run fails (failure::Failure): no
// TOLVANE.CFG, a fax folder that is not there, a log that cannot be read.
// The send bridge's LOG, as read, gives each failed fax its reason.
QueueState readQueue(host::Machine& machine, const hylafax::SendLog& bridge = {},
                     const std::optional<std::string>& hookLog = std::nullopt);

// A held fax's sender from the receive hook's LOG (hylafax/hook_log.h): of
// its lines that say TOLVANE held the fax `faxName`, written on a day not
// after `since` (the queued file's time), the last one's; empty when there
// is none.
std::string heldSenderOf(std::string_view hookLog, std::string_view faxName,
                         const std::optional<host::DateTime>& since);

struct Resent {
    std::string from; // the mark or the fax file
    std::string to;   // NAME.REC
    bool copied;      // a copy of a fax file (which stays), not a mark renamed
};
struct Refused {
    std::string name;
    std::string reason;
};
struct ResendReport {
    std::vector<Resent> resent;
    std::vector<Refused> refused;
};

// Puts one failed fax (its mark, renamed to NAME.REC) or one not-forwarded
// fax (a copy NAME.REC of its fax file) back into the queue, for the next
// dispatch to send. `name` is the mark or the fax file ("FAX0003.BAD",
// "FAX0004.FAX"), or the name without its extension or as its queued file
// when that names only one ("FAX0003", "FAX0003.REC"). All under the
// station lock, which it waits for while a run holds it: what it finds and
// what it changes is never in the middle of a run. A name that is no failed
// or not-forwarded fax, or whose queued file is taken, is refused with the
// reason, and nothing is changed. A failure of the station or its disk
// (failure::Failure) leaves the fax where it was.
ResendReport resend(host::Machine& machine, std::string_view name);

// The same for every failed and not-forwarded fax, one after the other;
// those that cannot go are refused each with its reason and the others go
// all the same.
ResendReport resendAll(host::Machine& machine);

} // namespace tolvane::queue
