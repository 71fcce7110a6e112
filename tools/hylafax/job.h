// A HylaFAX send job as the send bridge follows it: the job id in sendfax's
// answer, the job's state in its q-file or in a faxstat line, what a client
// program said when it gave no listing, and the exit code that the state
// stands for. Pure functions over text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // The job was queued, but the server went away (or lost the job, or
    // would not remove it) before it ended: it may still go out, so another
    // try could send it twice.
    endUnknown = 8,
};

// The job id of "request id is N (group id G) for host ..." in sendfax's
// output; nullopt when there is none.
std::optional<std::string> requestIdOf(std::string_view output);

// Where a job stands: finished (done or failed) with the status text of its
// last failure, HylaFAX's own words for what went wrong.
struct JobEnd {
    bool done = false;
    std::string status;
};

// From a q-file ("state:7", "status:..."): nullopt while the job is not
// finished (or the file is not whole yet).
std::optional<JobEnd> jobEndOfQueueFile(std::string_view text);

// faxstat's listing of the send and done queues with the job format
// "%j|%a|%s": whether job `id` is in it, and its end when it is done (D)
// or failed (F).
inline constexpr const char* listingFormat = "%j|%a|%s";
struct Listed {
    bool listed = false;
    std::optional<JobEnd> end; // set when the job is listed as done or failed
};
Listed findJob(std::string_view listing, std::string_view id);
std::optional<JobEnd> jobEndOfListing(std::string_view listing, std::string_view id);

// The same queues listed with the job format "%j|%a|%J": each job that
// carries a job tag, with its state (HylaFAX's letter: D done, F failed,
// any other one still on its way).
inline constexpr const char* tagListingFormat = "%j|%a|%J";
struct TaggedJob {
    std::string id;
    char state = '?';
    std::string tag;
};
std::vector<TaggedJob> taggedJobs(std::string_view listing);

// What a client program said besides a listing (faxstat writes the server's
// status and any listing to standard output, its complaints to standard
// error, and ends with 0 either way): its other lines, joined with "; ",
// cut to a few hundred characters. Empty when it said nothing else.
std::string complaintOf(std::string_view answer);

// The server's reason for a job's end, for the operator: its status text,
// or a note that it gave none.
std::string reasonOf(const JobEnd& end);

// The exit code for a finished job, from its status text.
Outcome outcomeOf(const JobEnd& end);

} // namespace tolvane::hylafax
