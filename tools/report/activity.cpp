/*
 * Reads the text of a fax activity log and turns it into counts by day, by kind of event and by
 * sender, and does a smaller count of refusals from the receive hook's log. Each line goes through
 * readEvent, which tries the known sentence forms and gives an Event or nothing; summarize adds up
 * the events. Events hold views into the log text, so that text must outlive them, and names are
 * copied only when a result is built. Some lines carry no date, so the order of the lines matters:
 * such a line counts on the day of the last dated line before it.
 */
#include "report/activity.h"

#include "host/decimal.h"
#include "hylafax/hook_log.h"
#include "output/activity_log.h"
#include "output/scripts.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

namespace tolvane::report {

namespace {

namespace text = output::logtext;

constexpr std::size_t timeWidth = 8;  // HH:MM:SS
constexpr std::size_t dateWidth = 10; // MM-DD-YYYY

// The messages of run/failure_trap.cpp that reach an open log.
constexpr std::array<std::string_view, 3> runFailureMessages = {
    "Out of Memory ERROR", "Internal Program ERROR....Contact authors",
    "Disk Full......Free some disk space"};

// The digits at `at`, `count` of them, as a number; -1 if they are not all
// digits.
int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    // The -1 lets callers test several fields with plain range checks. The callers check the
    // length of the text first, since substr throws when `at` lies past the end.
    return host::decimalValue<int>(text.substr(at, count)).value_or(-1);
}

bool isTime(std::string_view text) {
    // The length is tested first, so that the fixed positions 2 and 5 exist.
    if (text.size() != timeWidth || text[2] != ':' || text[5] != ':') return false;
    const int hour = digitsAt(text, 0, 2), minute = digitsAt(text, 3, 2),
              second = digitsAt(text, 6, 2);
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// An ERRORLEVEL as std::to_string writes an int: the whole text.
std::optional<int> errorLevelOf(std::string_view text) {
    // from_chars would take leading zeros and "-0", which std::to_string never writes, so they are
    // refused here: "0" and "-5" pass, "007" and "-0" do not.
    if (text.empty() || (text.size() > 1 && text[0] == '0') || text == "-" ||
        (text.size() > 1 && text[0] == '-' && text[1] == '0'))
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for int and one with text after it, such as "12x", are both refused.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool startsWith(std::string_view text, std::string_view start) {
    // substr stops at the end of a short text, which then compares unequal, so no length check is
    // needed.
    return text.substr(0, start.size()) == start;
}
bool endsWith(std::string_view text, std::string_view end) {
    // The length is checked first because the subtraction would wrap round on a shorter text.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// "Fax file NAME received at HH:MM:SS on MM-DD-YYYY from SENDER" and one of
// the three endings. The name is taken up to the first " received at "
// that the clock follows, the sender up to the ending.
std::optional<Event> readReceived(std::string_view line) {
    // The length of everything from " received at " up to the start of the sender, which is fixed
    // because the time and the date have fixed widths.
    const std::size_t clockLength = text::receivedAt.size() + timeWidth + text::receivedOn.size() +
                                    dateWidth + text::receivedFrom.size();
    std::string_view rest = line.substr(text::received.size());
    for (std::size_t at = rest.find(text::receivedAt); at != std::string_view::npos;
         at = rest.find(text::receivedAt, at + 1)) {
        // Any later match leaves still less text, so the search can end here. The check also keeps
        // the cuts below within the line.
        if (rest.size() - at < clockLength) return std::nullopt;
        std::string_view clock = rest.substr(at + text::receivedAt.size());
        const std::string_view time = clock.substr(0, timeWidth);
        clock.remove_prefix(timeWidth);
        // A match with no clock after it is part of the name, so the search goes on: in "A
        // received at B received at 10:20:30 on ..." the name is "A received at B".
        if (!isTime(time) || !startsWith(clock, text::receivedOn)) continue;
        clock.remove_prefix(text::receivedOn.size());
        const std::optional<Day> day = parseDay(clock.substr(0, dateWidth));
        clock.remove_prefix(dateWidth);
        if (!day || !startsWith(clock, text::receivedFrom)) continue;
        Event event{Kind::forwarded, day, time, rest.substr(0, at), {}, {}, std::nullopt};
        const std::string_view tail = clock.substr(text::receivedFrom.size());
        if (endsWith(tail, text::forwarded)) {
            event.sender = tail.substr(0, tail.size() - text::forwarded.size());
            return event;
        }
        if (endsWith(tail, text::notForwarded)) {
            event.kind = Kind::screenedOut;
            event.sender = tail.substr(0, tail.size() - text::notForwarded.size());
            return event;
        }
        // The last match is taken, so a sender that itself contains this wording stays whole. What
        // follows must be an ERRORLEVEL and nothing else, or the line is not read.
        const std::size_t failed = tail.rfind(text::forwardFailed);
        if (failed == std::string_view::npos) return std::nullopt;
        event.kind = Kind::notForwarded;
        event.sender = tail.substr(0, failed);
        event.errorLevel = errorLevelOf(tail.substr(failed + text::forwardFailed.size()));
        if (!event.errorLevel) return std::nullopt;
        return event;
    }
    return std::nullopt;
}

// "FAX NAME.REC SENT TO NUMBER" or "FAX NAME.REC FAILED, KEPT AS MARK,
// ERRORLEVEL n", then " AT HH:MM:SS On MM-DD-YYYY". The queued file's name
// has no blanks; the mark is one of its marks.
std::optional<Event> readQueueLine(std::string_view line) {
    const std::size_t clockLength =
        text::clockAt.size() + timeWidth + text::clockOn.size() + dateWidth;
    std::string_view body = line.substr(text::fax.size());
    if (body.size() < clockLength) return std::nullopt;
    // The clock is cut from the end, where its length is fixed, so the number or the mark before
    // it may hold any text.
    std::string_view clock = body.substr(body.size() - clockLength);
    body.remove_suffix(clockLength);
    if (!startsWith(clock, text::clockAt)) return std::nullopt;
    clock.remove_prefix(text::clockAt.size());
    const std::string_view time = clock.substr(0, timeWidth);
    clock.remove_prefix(timeWidth);
    if (!isTime(time) || !startsWith(clock, text::clockOn)) return std::nullopt;
    const std::optional<Day> day = parseDay(clock.substr(text::clockOn.size()));
    if (!day) return std::nullopt;

    const std::size_t blank = body.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    Event event{Kind::sent, day, time, body.substr(0, blank), {}, {}, std::nullopt};
    // The blank stays at the front of `after`, because the texts it is compared with are matched
    // from that blank on.
    const std::string_view after = body.substr(blank);
    if (startsWith(after, text::sentTo)) {
        event.detail = after.substr(text::sentTo.size());
        return event;
    }
    if (!startsWith(after, text::keptAs)) return std::nullopt;
    const std::string_view kept = after.substr(text::keptAs.size());
    const std::size_t level = kept.rfind(text::errorLevel);
    if (level == std::string_view::npos) return std::nullopt;
    event.kind = Kind::failed;
    event.detail = kept.substr(0, level);
    event.errorLevel = errorLevelOf(kept.substr(level + text::errorLevel.size()));
    // A failed line counts only when markIndex finds the mark among those of the queued file's
    // name; a negative index refuses the line.
    if (!event.errorLevel || event.name.empty() || output::markIndex(event.name, event.detail) < 0)
        return std::nullopt;
    return event;
}

// "FAX NAME HELD UNTIL HOLDTIME": the name up to the first " HELD UNTIL ",
// the hold time (the configuration's text, as it is) after it.
std::optional<Event> readHeld(std::string_view line) {
    const std::string_view body = line.substr(text::fax.size());
    const std::size_t at = body.find(text::heldUntil);
    if (at == std::string_view::npos) return std::nullopt;
    // The event has no day, as the line has no clock. summarize knows an undated event by this.
    return Event{Kind::held,         std::nullopt, {},
                 body.substr(0, at), {},           body.substr(at + text::heldUntil.size()),
                 std::nullopt};
}

// The month must be 1 to 12, as it is used as an index. February has 29 days in 2024 and 2000, but
// 28 in 1900.
int daysIn(int year, int month) {
    static constexpr std::array<int, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[static_cast<std::size_t>(month - 1)];
}

// Only the low four bits count, so a caller may pass a whole byte to get its second digit.
char hexDigit(int value) {
    return "0123456789ABCDEF"[value & 15];
}

// The most frequent senders of a count, most first, then by their text.
std::vector<SenderCount> top(const std::unordered_map<std::string_view, int>& counts,
                             std::size_t atMost) {
    // The map has no order of its own; sorting equal counts by text makes the result the same from
    // run to run. Only the first `kept` entries are put in order, and their names are copied,
    // since the keys are only views.
    std::vector<std::pair<std::string_view, int>> all(counts.begin(), counts.end());
    const auto before = [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    };
    const std::size_t kept = std::min(atMost, all.size());
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(kept), all.end(),
                      before);
    std::vector<SenderCount> result;
    for (std::size_t i = 0; i < kept; ++i)
        result.push_back({std::string(all[i].first), all[i].second});
    return result;
}

} // namespace

// Takes month, day, year, and only days that exist: "02-29-2024" is read, "02-29-2023" is not. A
// field that is not all digits comes as -1 and fails the range checks, and the month is checked
// before daysIn uses it.
std::optional<Day> parseDay(std::string_view text) {
    if (text.size() != dateWidth || text[2] != '-' || text[5] != '-') return std::nullopt;
    const Day day{digitsAt(text, 6, 4), digitsAt(text, 0, 2), digitsAt(text, 3, 2)};
    if (day.year < 0 || day.month < 1 || day.month > 12 || day.day < 1 ||
        day.day > daysIn(day.year, day.month))
        return std::nullopt;
    return day;
}

std::string dayText(const Day& day) {
    std::string text = "00-00-0000";
    // Fills the field from its last digit to its first, so short values keep their leading zeros:
    // month 3, day 7 of 1996 gives "03-07-1996".
    const auto put = [&](std::size_t at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    put(0, day.month, 2);
    put(3, day.day, 2);
    put(6, day.year, 4);
    return text;
}

// Carries into the month and the year: 02-28-2024 gives 02-29-2024, and 12-31-2023 gives
// 01-01-2024.
Day nextDay(const Day& day) {
    if (day.day < daysIn(day.year, day.month)) return {day.year, day.month, day.day + 1};
    if (day.month < 12) return {day.year, day.month + 1, 1};
    return {day.year + 1, 1, 1};
}

Day previousDay(const Day& day) {
    if (day.day > 1) return {day.year, day.month, day.day - 1};
    // The length is that of the month before, in the same year: 03-01-2024 goes back to
    // 02-29-2024.
    if (day.month > 1) return {day.year, day.month - 1, daysIn(day.year, day.month - 1)};
    return {day.year - 1, 12, 31};
}

std::string_view kindName(Kind kind) {
    switch (kind) {
    case Kind::screenedOut:
        return "screened out";
    case Kind::forwarded:
        return "forwarded";
    case Kind::notForwarded:
        return "not forwarded";
    case Kind::held:
        return "held";
    case Kind::sent:
        return "sent";
    case Kind::failed:
        return "failed";
    }
    return "";
}

// The prefix tests also guard the readers, which cut the prefix off without checking. The dated
// queue forms are tried before the held form, so a sent line whose number contains the held
// wording is still read as sent.
std::optional<Event> readEvent(std::string_view line) {
    if (startsWith(line, text::received)) return readReceived(line);
    if (!startsWith(line, text::fax)) return std::nullopt;
    if (std::optional<Event> queued = readQueueLine(line)) return queued;
    return readHeld(line);
}

// The whole line must equal the message. The view returned is of the constant text, not of the
// log, so it stays valid after the log is gone.
std::optional<std::string_view> runFailureMessage(std::string_view line) {
    for (const std::string_view message : runFailureMessages)
        if (line == message) return message;
    return std::nullopt;
}

// `atMost` counts bytes of the input, not characters shown: a byte outside printable ASCII becomes
// four characters, as 0x1B becomes \x1B. A cut text ends with its full size in bytes.
std::string printable(std::string_view text, std::size_t atMost) {
    std::string shown;
    for (const char c : text.substr(0, atMost)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            shown += "\\x";
            shown += hexDigit(byte >> 4);
            shown += hexDigit(byte);
        }
    }
    if (text.size() > atMost) shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

// Sent and failed are left out: their lines tell what became of a queued file, not that a fax
// arrived.
int DayCounts::received() const {
    return (*this)[Kind::screenedOut] + (*this)[Kind::forwarded] + (*this)[Kind::notForwarded] +
           (*this)[Kind::held];
}

int DayCounts::total() const {
    int sum = 0;
    for (const int count : of)
        sum += count;
    return sum;
}

// Groups the hook's records by fax name, in the order heldHandOvers gives them; summarize walks
// each list forward only and so depends on that order. A record whose date is not a real day is
// dropped.
HeldSenders heldSenders(std::string_view hookLog) {
    HeldSenders held;
    for (const hylafax::LoggedHandOver& handed : hylafax::heldHandOvers(hookLog))
        if (const std::optional<Day> day = parseDay(handed.date))
            held[handed.faxName].push_back({*day, handed.sender});
    return held;
}

Summary summarize(std::string_view log, const SummaryOptions& options) {
    Summary summary;
    // Tells a report made without hook records (a null pointer) from one where the records were
    // there but named no sender.
    summary.heldSendersRead = options.held != nullptr;
    // The keys are views into `log` and, for held faxes, into the records of `options.held`; both
    // must stay in place until top() copies the names.
    std::unordered_map<std::string_view, int> screened;
    std::unordered_map<std::string_view, int> unlisted;
    // A held fax's sender: the first record of its name not yet taken that
    // the hook wrote on the day the fax counts on, or the day after (a fax
    // held after midnight with no dated line between); each record is taken
    // once.
    std::map<std::string_view, std::size_t> takenOf;
    const auto heldSender = [&](std::string_view name, const Day& day) {
        if (options.held) {
            if (const auto found = options.held->find(name); found != options.held->end()) {
                std::size_t& taken = takenOf[name];
                // Records older than the fax's day are passed for good. For a fax counted on 03-05
                // with records of 03-03 and 03-06, the first is skipped and the second taken,
                // being the day after; one of 03-07 would be left for a later fax.
                while (taken < found->second.size() && found->second[taken].day < day)
                    ++taken;
                if (taken < found->second.size() && !(nextDay(day) < found->second[taken].day)) {
                    ++unlisted[found->second[taken++].sender];
                    return;
                }
            }
        }
        // Reached when no records were given, when none bears the name, and when none left fits
        // the day.
        ++summary.heldSenderUnknown;
    };
    // Held lines and failure messages before the first dated line wait for
    // its day.
    std::vector<std::string_view> waitingHeldNames;
    int waitingHeld = 0;
    std::vector<std::string_view> waitingFailures;
    std::optional<Day> lastDay;
    // The `since` day itself is counted.
    const auto counted = [&](const Day& day) { return !options.since || !(day < *options.since); };
    const auto countOn = [&](const Day& day, int held, const auto& failures) {
        if (!counted(day)) return;
        // The test for zero matters, because indexing the map creates the day.
        if (held > 0) summary.days[day][Kind::held] += held;
        if (held > 0)
            for (const std::string_view name : waitingHeldNames)
                heldSender(name, day);
        for (const std::string_view message : failures) {
            ++summary.failures[std::string(message)];
            summary.days[day]; // the day has a line
        }
    };

    // One DOS end-of-file character at the very end is taken off before the lines are split;
    // otherwise it would be read as part of the last line, or as a line of its own.
    if (!log.empty() && log.back() == '\x1A') {
        summary.endMark = true;
        log.remove_suffix(1);
    }
    std::size_t number = 0;
    for (std::size_t start = 0; start < log.size();) {
        std::size_t end = log.find('\n', start);
        // A last line without a line feed is read like the others, and a line feed at the end adds
        // no empty line after it.
        const std::size_t next = end == std::string_view::npos ? log.size() : end + 1;
        if (end == std::string_view::npos) end = log.size();
        std::string_view line = log.substr(start, end - start);
        start = next;
        // Blank lines are numbered too, so the numbers given for unread lines match the log.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t text = line.find_first_not_of('\0');
        // Counts the NUL bytes at the front of the line. When the line is nothing but NULs, find
        // gives npos and the minimum is the line's whole length; for an empty line it is 0.
        summary.nulBytes += std::min(text, line.size());
        if (text == std::string_view::npos) continue;
        line.remove_prefix(text);

        // Tried before readEvent, which knows no such line and would leave it among the unread
        // ones.
        if (const std::optional<std::string_view> message = runFailureMessage(line)) {
            if (lastDay)
                countOn(*lastDay, 0, std::array<std::string_view, 1>{*message});
            else
                waitingFailures.push_back(*message);
            continue;
        }
        const std::optional<Event> event = readEvent(line);
        if (!event) {
            summary.unread.push_back({number, printable(line)});
            continue;
        }
        if (!event->day) {
            // Added before countOn runs, because countOn looks up the sender of each name in this
            // list; with a day known, the list holds just this one name and is emptied again.
            waitingHeldNames.push_back(event->name);
            if (lastDay) {
                countOn(*lastDay, 1, std::array<std::string_view, 0>{});
                waitingHeldNames.clear();
            } else {
                ++waitingHeld;
            }
            continue;
        }
        // The first dated line gives its day to everything that waited: two held lines followed by
        // a line of 03-05 count as two held on 03-05. The lists are then emptied, so that nothing
        // is counted twice.
        if (!lastDay) {
            countOn(*event->day, waitingHeld, waitingFailures);
            waitingHeld = 0;
            waitingHeldNames.clear();
            waitingFailures.clear();
        }
        // Set even for a day before `since`, so that undated lines after it belong to that day and
        // are left out with it.
        lastDay = event->day;
        if (!counted(*event->day)) continue;
        ++summary.days[*event->day][event->kind];
        if (event->kind == Kind::screenedOut) ++screened[event->sender];
        // Held faxes add to the same count through heldSender, so `unlisted` covers the senders of
        // forwarded, not forwarded and held faxes.
        if (event->kind == Kind::forwarded || event->kind == Kind::notForwarded)
            ++unlisted[event->sender];
    }
    summary.lines = number;
    // A log with no dated line: its held faxes and failures have no day.
    summary.undatedHeld = waitingHeld;
    // With no day to compare, these are counted whatever `since` says. After a dated line the list
    // is empty and nothing is added.
    for (const std::string_view message : waitingFailures)
        ++summary.failures[std::string(message)];
    summary.screened = top(screened, options.top);
    summary.unlisted = top(unlisted, options.top);
    return summary;
}

} // namespace tolvane::report

namespace tolvane::report {

// Counts the refusals by day and by number. Lines that parseRefusal does not read, and those with
// no real date, are passed over without a trace in the result; `since` is inclusive, as in
// summarize.
Refusals summarizeRefusals(std::string_view hookLog, const SummaryOptions& options) {
    Refusals refusals;
    std::vector<std::string> numbers; // each refusal's, kept for the counts below
    for (std::size_t start = 0; start < hookLog.size();) {
        std::size_t end = hookLog.find('\n', start);
        if (end == std::string_view::npos) end = hookLog.size();
        const std::optional<hylafax::LoggedRefusal> refusal =
            hylafax::parseRefusal(hookLog.substr(start, end - start));
        // After a last line without a line feed this goes past the size, which ends the loop.
        start = end + 1;
        if (!refusal) continue;
        const std::optional<Day> day = parseDay(refusal->date);
        if (!day || (options.since && *day < *options.since)) continue;
        ++refusals.days[*day];
        numbers.push_back(refusal->number);
    }
    // Counted only once `numbers` is complete: the keys are views into its strings, and a
    // push_back that makes the vector grow could move them and leave the views dangling.
    std::unordered_map<std::string_view, int> counts;
    for (const std::string& number : numbers)
        ++counts[number];
    refusals.numbers = top(counts, options.top);
    return refusals;
}

} // namespace tolvane::report
