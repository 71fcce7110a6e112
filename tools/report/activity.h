// tolvane-report's reading of the activity log: each line taken by the
// forms that output/activity_log.h names, and the log summed up by day.
// Pure functions over text: no file, clock or machine.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::report {

// A day as the log writes it, MM-DD-YYYY; ordered by the calendar.
struct Day {
    int year = 0;
    int month = 0;
    int day = 0;
    auto operator<=>(const Day&) const = default;
};

// "MM-DD-YYYY" exactly (two, two and four digits, a day of the calendar);
// nullopt for anything else.
std::optional<Day> parseDay(std::string_view text);
std::string dayText(const Day& day);
// The next and the previous day of the calendar.
Day nextDay(const Day& day);
Day previousDay(const Day& day);

// What a line tells of a fax.
enum class Kind {
    screenedOut,  // "... was not forwarded": the sender is on the list
    forwarded,    // "... was forwarded "
    notForwarded, // "... was NOT forwarded, sending failed with ERRORLEVEL n"
    held,         // "FAX NAME HELD UNTIL ..."
    sent,         // "FAX NAME.REC SENT TO ..."
    failed,       // "FAX NAME.REC FAILED, KEPT AS MARK, ..."
};
inline constexpr std::size_t kindCount = 6;
inline constexpr std::array<Kind, kindCount> kinds = {
    Kind::screenedOut, Kind::forwarded, Kind::notForwarded, Kind::held, Kind::sent, Kind::failed};
// "screened out", "not forwarded", ...
std::string_view kindName(Kind kind);

// One line of one of the log's forms, its texts seen where they lie in the
// line. A held line carries no date; the others do.
struct Event {
    Kind kind;
    std::optional<Day> day;
    std::string_view time;   // HH:MM:SS; empty on a held line
    std::string_view name;   // the fax, or the queued file
    std::string_view sender; // on the received lines (the first three kinds)
    std::string_view detail; // the hold time, the number sent to, the mark
    std::optional<int> errorLevel;
};

// The line (without its CR LF) read by the forms; nullopt when it is of
// none of them.
std::optional<Event> readEvent(std::string_view line);

// The messages a failed run writes into the log while it is open, as the
// failure trap (run/failure_trap.cpp) words them; nullopt for any other line.
std::optional<std::string_view> runFailureMessage(std::string_view line);

// A text from the log as a terminal can show it: bytes below 20h, 7Fh and
// above as \xNN; at most `atMost` bytes of the text, with the count of all
// of them after "..." when it is longer.
std::string printable(std::string_view text, std::size_t atMost = 160);

struct DayCounts {
    std::array<int, kindCount> of{};
    int& operator[](Kind kind) { return of[static_cast<std::size_t>(kind)]; }
    int operator[](Kind kind) const { return of[static_cast<std::size_t>(kind)]; }
    // Faxes that came in on the day: screened out, forwarded, not forwarded
    // and held.
    int received() const;
    int total() const;
};

struct SenderCount {
    std::string sender; // as the log writes it, blanks kept
    int faxes = 0;
    bool operator==(const SenderCount&) const = default;
};

// A line of none of the forms: its number (1-based) and its text, printable.
struct UnreadLine {
    std::size_t number = 0;
    std::string text;
    bool operator==(const UnreadLine&) const = default;
};

// A held fax's sender where a record of the fax exists beside the activity
// log (whose HELD line names none): on HylaFAX the receive hook's LOG line
// of each fax that TOLVANE held. By fax name, each name's in the LOG's
// order.
struct HeldSender {
    Day day; // the day the hook handed the fax over
    std::string sender;
    bool operator==(const HeldSender&) const = default;
};
using HeldSenders = std::map<std::string, std::vector<HeldSender>, std::less<>>;
HeldSenders heldSenders(std::string_view hookLog);

struct SummaryOptions {
    std::optional<Day> since; // days before it are left out
    std::size_t top = 10;     // senders in each list
    // Where held faxes' senders are known; none: no record beside the log.
    const HeldSenders* held = nullptr;
};

struct Summary {
    std::size_t lines = 0;             // lines in the log
    std::map<Day, DayCounts> days;     // every day with a line, from `since` on
    std::vector<SenderCount> screened; // the senders screened out most
    // The senders of faxes forwarded or not forwarded seen most, and of
    // those held whose sender a record names: not on the list, so
    // candidates for it. A held line names no sender.
    std::vector<SenderCount> unlisted;
    bool heldSendersRead = false;        // a record of held faxes was there to read
    int heldSenderUnknown = 0;           // held faxes (on a day) whose sender no record names
    std::map<std::string, int> failures; // failure messages of runs, each with its count
    int undatedHeld = 0;                 // held lines in a log with no dated line at all
    std::vector<UnreadLine> unread;      // lines of no form, every one
    std::size_t nulBytes = 0;            // NULs passed over before a line (a power cut)
    bool endMark = false;                // a DOS end-of-file mark (^Z) ends the log
};

// The log summed up. Lines end in CR LF (an LF alone, or a last line
// without its end, is taken too). A held line, and a run's failure
// message, count on the day of the last dated line before them, or when
// there is none, on the day of the first after them: the log is written in
// the order things happen, so that is the day the fax came in unless it
// came after midnight with no other line between. NULs at the start of a
// line (the zeroed end a power cut leaves, appended to by later runs) are
// passed over and counted; a NUL anywhere else makes its line unread.
Summary summarize(std::string_view log, const SummaryOptions& options = {});

} // namespace tolvane::report

namespace tolvane::report {

// The calls that the refusal program (tolvane-hylafax-dynconfig) refused
// before they were answered, read from the receive hook's LOG: its lines
// of a refused call, every other line passed over.
struct Refusals {
    std::string where;                // the LOG, for the report's heading
    std::map<Day, int> days;          // refused calls a day, from `since` on
    std::vector<SenderCount> numbers; // the numbers refused most
    std::string note;                 // why the LOG could not be read; then nothing else
};
Refusals summarizeRefusals(std::string_view hookLog, const SummaryOptions& options = {});

} // namespace tolvane::report
