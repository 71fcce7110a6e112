// What tolvane-queue prints: the queue as lines for the operator or as JSON
// for scripts, and what a resend did. Pure functions over what was read.
#pragma once

#include "queue/station_queue.h"

#include <string>
#include <string_view>

namespace tolvane::queue {

// The fax folder and the log (and a note when the send bridge's LOG
// cannot be read while a fax failed), one line per fax ("held", "failed",
// "not forwarded", its name, its size, since when a held one waits and
// what the log says of it), below it
// a line with the server's reason where the send bridge logged one and a
// line with the caution where a resend would refuse it, and a last line
// that counts them. Text from outside (names, the sender) is shown with
// its control bytes as "?".
std::string formatListing(const QueueState& state);

// The same as one JSON object: "faxFolder", "faxFolderHost", "log",
// "logHost", "logFound", "bridgeLog" (the send bridge's LOG), "bridgeNote"
// (why no reasons are shown), and "faxes", an array of objects with the
// same keys each: "kind" ("held", "failed", "notForwarded"), "name",
// "queueName", "bytes", "heldUntil", "heldSince" (since when a held fax
// waits, "YYYY-MM-DDTHH:MM:SS" in local time), "time", "date", "errorLevel",
// "sender", "logLine", "caution", "reason" (the server's, from the send
// bridge's LOG), "job" (the server's job it names), "reasonLine" (its line
// in that LOG) (null where it does not apply or is not known).
std::string formatJson(const QueueState& state);

// A text as a JSON string, quotes included. Bytes above 7Fh, which the
// log keeps as they came (a DOS code page, not UTF-8), stand for the
// characters U+0080 to U+00FF, so the answer is always valid UTF-8.
std::string jsonString(std::string_view text);

// One line per fax resent ("FAX0003.BAD is back in the queue as
// FAX0003.REC") for standard output; the refusals are the caller's.
std::string formatResent(const ResendReport& report);

} // namespace tolvane::queue
