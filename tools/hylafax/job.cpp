/*
 * Turns the text that HylaFAX's answers, q-files and listings hold into facts about a job,
 * scanning it line by line and keeping no state between calls. A job's end, read from a q-file or
 * from a listing line, becomes a JobEnd, which one function words for the operator and another
 * maps to an exit code. Listing lines are split at their first two bars only, so the last field
 * may itself hold bars. Lines that do not fit are passed over.
 */
#include "hylafax/job.h"

#include "host/decimal.h"
#include "hylafax/bridge_log.h"

#include <cctype>

namespace tolvane::hylafax {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char above 127 can be.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Empty text counts as no number, so a missing job id is turned down like a malformed one.
bool isDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The result is a view into the argument and lives no longer than its text.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

std::optional<std::string> requestIdOf(std::string_view output) {
    constexpr std::string_view marker = "request id is ";
    const std::size_t at = output.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    // For "request id is 42 (group" the scan stops at the space and gives "42"; with no digit
    // after the marker the id is empty and the answer is nullopt.
    std::size_t end = at + marker.size();
    while (end < output.size() && output[end] >= '0' && output[end] <= '9')
        ++end;
    const std::string_view id = output.substr(at + marker.size(), end - at - marker.size());
    if (!isDigits(id)) return std::nullopt;
    return std::string(id);
}

// A later state or status line replaces an earlier one, and the status is kept untrimmed.
std::optional<JobEnd> jobEndOfQueueFile(std::string_view text) {
    std::optional<int> state;
    std::string status;
    eachLine(text, [&](std::string_view line) {
        if (line.starts_with("state:")) {
            const std::string_view value = line.substr(6);
            state = host::decimalValue<int>(value);
        } else if (line.starts_with("status:")) {
            status = std::string(line.substr(7));
        }
        return true;
    });
    // 7 done, 8 failed; anything else is still on its way.
    if (!state || (*state != 7 && *state != 8)) return std::nullopt;
    return JobEnd{*state == 7, status};
}

Listed findJob(std::string_view listing, std::string_view id) {
    Listed found;
    eachLine(listing, [&](std::string_view line) {
        const std::size_t first = line.find('|');
        // The whole field must equal the id, so a search for 12 does not take the line of job 123.
        if (first == std::string_view::npos || line.substr(0, first) != id) return true;
        const std::string_view rest = line.substr(first + 1);
        // The state must be a single character: "12|D|" passes with an empty status, "12|DD|" is
        // skipped.
        if (rest.size() < 2 || rest[1] != '|') return true;
        found.listed = true;
        if (rest[0] == 'D' || rest[0] == 'F')
            found.end = JobEnd{rest[0] == 'D', std::string(trimmed(rest.substr(2)))};
        return false;
    });
    return found;
}

std::optional<JobEnd> jobEndOfListing(std::string_view listing, std::string_view id) {
    return findJob(listing, id).end;
}

std::vector<TaggedJob> taggedJobs(std::string_view listing) {
    std::vector<TaggedJob> jobs;
    eachLine(listing, [&](std::string_view line) {
        const std::size_t first = line.find('|');
        if (first == std::string_view::npos || !isDigits(line.substr(0, first))) return true;
        const std::string_view rest = line.substr(first + 1);
        // Three characters at least, because a line with nothing after the second bar carries no
        // tag.
        if (rest.size() < 3 || rest[1] != '|') return true;
        const std::string_view tag = trimmed(rest.substr(2));
        if (!tag.empty())
            jobs.push_back({std::string(line.substr(0, first)), rest[0], std::string(tag)});
        return true;
    });
    return jobs;
}

std::string complaintOf(std::string_view answer) {
    constexpr std::size_t longest = 300;
    std::string said;
    eachLine(answer, [&](std::string_view line) {
        line = trimmed(line);
        // The server's status block ("HylaFAX scheduler on HOST: Running",
        // "Modem NAME (NUMBER): Running and idle") and the listing are not
        // complaints.
        const bool status =
            line.starts_with("HylaFAX scheduler on ") ||
            (line.starts_with("Modem ") && line.find("): ") != std::string_view::npos);
        if (line.empty() || status || line.find('|') != std::string_view::npos) return true;
        if (!said.empty()) said += "; ";
        said += line;
        return said.size() < longest;
    });
    // 297 characters and the three dots make exactly 300.
    if (said.size() > longest) said = said.substr(0, longest - 3) + "...";
    return said;
}

std::string reasonOf(const JobEnd& end) {
    if (end.done) return "done";
    const std::string_view status = trimmed(end.status);
    return status.empty() ? "the server gave no reason" : std::string(status);
}

// The tests run on lowercased text and the first match wins, so their order matters: a status
// holding both "no carrier" and "rejected" gives noCarrier, which may be tried again, not refused.
Outcome outcomeOf(const JobEnd& end) {
    if (end.done) return sent;
    const std::string status = lowered(end.status);
    const auto says = [&status](std::string_view text) {
        return status.find(text) != std::string::npos;
    };
    if (says("busy")) return busy;
    if (says("no answer")) return noAnswer;
    if (says("no carrier")) return noCarrier;
    if (says("kill time") || says("dialtone") || says("aborted") || says("timed out"))
        return lineTimeout;
    if (says("document") || says("convert") || says("conversion") || says("too many pages") ||
        says("reject") || says("not permitted") || says("invalid"))
        return refused;
    // Whatever else ended a call (a protocol error, a page that would not
    // go) may go through on another call.
    return noCarrier;
}

} // namespace tolvane::hylafax
