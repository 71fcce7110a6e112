// A HylaFAX send job as the send bridge follows it: the job id in sendfax's
// answer, the job's state in its q-file or in a faxstat line, and the exit
// code that the state stands for. Pure functions over text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::hylafax {

// Exit codes of the send bridge. 1 to 4 may go through on a later try,
// 5 and above will not.
enum Outcome : int {
    sent = 0,
    noAnswer = 1,
    busy = 2,
    noCarrier = 3,   // no carrier, or the call broke down during the fax
    lineTimeout = 4, // the line was never free in time, or the job was given up
    refused = 5,     // HylaFAX refused the job or cannot convert the document; no number
    fileMissing = 6, // the file to send is not there or cannot be read
    bridgeFault = 7, // bad arguments or settings; the server cannot be reached
};

// The job id of "request id is N (group id G) for host ..." in sendfax's
// output; nullopt when there is none.
std::optional<std::string> requestIdOf(std::string_view output);

// Where a job stands: finished (done or failed) with the status text of its
// last failure.
struct JobEnd {
    bool done = false;
    std::string status;
};

// From a q-file ("state:7", "status:..."): nullopt while the job is not
// finished (or the file is not whole yet).
std::optional<JobEnd> jobEndOfQueueFile(std::string_view text);

// From faxstat's listing with the job format "%j|%a|%s": the line of job
// `id`, when it is done (D) or failed (F).
std::optional<JobEnd> jobEndOfListing(std::string_view listing, std::string_view id);
inline constexpr const char* listingFormat = "%j|%a|%s";

// The exit code for a finished job, from its status text.
Outcome outcomeOf(const JobEnd& end);

} // namespace tolvane::hylafax
