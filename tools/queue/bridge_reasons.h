// The fax server's reason for a failed sending, read from the send
// bridge's LOG (hylafax/bridge_log.h) and joined to the activity log's line
// that says the sending failed. Pure functions over what was read.
//
// The join: of the bridge's lines that name the file the script gave it
// (the queued file NAME.REC, or the fax file of a forward at once), in the
// station's fax folder, and whose clock is neither before the activity
// log's line with a clock before the failed line nor after the failed line
// itself, the last one is the bridge's last word on that sending; it gives
// the reason when it says the sending failed. Several attempts of one
// sending (the retry script's) so give the reason of the last. A line
// written before the bridge logged the folder counts by the file's name.
#pragma once

#include "hylafax/bridge_log.h"
#include "queue/log_entries.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::queue {

struct Reason {
    std::string text; // "No carrier detected"
    std::string job;  // the server's job, when the line names one
    std::size_t line; // in the bridge's LOG, counted from 1

    bool operator==(const Reason&) const = default;
};

struct BridgeLine {
    std::size_t line;
    hylafax::LoggedSending sending;
};

// Every line of the LOG about a sending, in order.
std::vector<BridgeLine> parseBridgeLog(std::string_view text);

// The reason for the failed sending of `file` that the activity log's line
// `failed` tells of; `since` is the clock (clockKey) of the log's line with
// a clock before it, empty when there is none. `faxFolder` is the station's
// fax folder (a full DOS path, and on the host when the machine can tell).
std::optional<Reason> reasonFor(const std::vector<BridgeLine>& lines, std::string_view file,
                                const hylafax::Place& faxFolder, const LogEntry& failed,
                                const std::string& since);

} // namespace tolvane::queue
