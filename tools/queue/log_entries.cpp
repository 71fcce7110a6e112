#include "queue/log_entries.h"

#include "host/decimal.h"
#include "host/dos_path.h"
#include "output/activity_log.h"
#include "output/scripts.h"

#include <algorithm>

namespace tolvane::queue {

namespace {

namespace dospath = host::dospath;

// The fixed texts of the line forms, as the log's writer puts them.
namespace logtext = output::logtext;

constexpr std::size_t timeWidth = 8;  // HH:MM:SS
constexpr std::size_t dateWidth = 10; // MM-DD-YYYY

bool isTime(std::string_view text) {
    return host::hasDigitShape(text, "99:99:99");
}
bool isDate(std::string_view text) {
    return host::hasDigitShape(text, "99-99-9999");
}

// An exit code as the log writes it: digits only, and few of them.
std::optional<int> errorLevelOf(std::string_view text) {
    if (text.size() > 5) return std::nullopt;
    return host::decimalValue<int>(text);
}

std::string trimmed(std::string_view text) {
    return std::string(dospath::withoutTrailingBlanks(text));
}

// The clock at the end of a queue line, " AT HH:MM:SS On MM-DD-YYYY": the
// line is cut back to what comes before it.
bool takeClock(std::string_view& line, LogEntry& entry) {
    const std::size_t width =
        logtext::clockAt.size() + timeWidth + logtext::clockOn.size() + dateWidth;
    if (line.size() < width) return false;
    const std::string_view clock = line.substr(line.size() - width);
    if (!clock.starts_with(logtext::clockAt) ||
        clock.substr(logtext::clockAt.size() + timeWidth, logtext::clockOn.size()) !=
            logtext::clockOn)
        return false;
    const std::string_view time = clock.substr(logtext::clockAt.size(), timeWidth);
    const std::string_view date = clock.substr(width - dateWidth);
    if (!isTime(time) || !isDate(date)) return false;
    entry.time = time;
    entry.date = date;
    line.remove_suffix(width);
    return true;
}

// "FAX " and the rest: a hold, a sending, or a fax kept as its mark.
std::optional<LogEntry> parseQueueLine(std::string_view rest, LogEntry entry) {
    // The name of a held fax comes from the fax record (blanks to its
    // width); a queued file's name is one DOS name, with no blank.
    if (const std::size_t at = rest.find(logtext::heldUntil); at != std::string_view::npos) {
        entry.event = LogEvent::held;
        entry.name = trimmed(rest.substr(0, at));
        entry.holdUntil = rest.substr(at + logtext::heldUntil.size());
        if (entry.name.empty()) return std::nullopt;
        return entry;
    }
    if (!takeClock(rest, entry)) return std::nullopt;
    const std::size_t blank = rest.find(' ');
    if (blank == 0 || blank == std::string_view::npos) return std::nullopt;
    entry.name = rest.substr(0, blank);
    rest.remove_prefix(blank);
    if (rest.starts_with(logtext::sentTo)) {
        entry.event = LogEvent::sent;
        return entry;
    }
    if (!rest.starts_with(logtext::keptAs)) return std::nullopt;
    rest.remove_prefix(logtext::keptAs.size());
    const std::size_t level = rest.rfind(logtext::errorLevel);
    if (level == std::string_view::npos || level == 0) return std::nullopt;
    const std::optional<int> status = errorLevelOf(rest.substr(level + logtext::errorLevel.size()));
    if (!status) return std::nullopt;
    entry.event = LogEvent::keptAsMark;
    entry.mark = rest.substr(0, level);
    entry.errorLevel = *status;
    return entry;
}

// "Fax file " and the rest: NAME received at HH:MM:SS on MM-DD-YYYY from
// SENDER and the ending. The name and the sender come from the phone line
// through the fax record, so they are found by the fixed parts around them:
// the name is at most 11 characters, the ending is the line's last part.
std::optional<LogEntry> parseReceivedLine(std::string_view rest, LogEntry entry) {
    constexpr std::size_t nameWidth = 11;
    const std::size_t at =
        rest.substr(0, nameWidth + logtext::receivedAt.size()).find(logtext::receivedAt);
    if (at == std::string_view::npos) return std::nullopt;
    entry.event = LogEvent::received;
    entry.name = trimmed(rest.substr(0, at));
    rest.remove_prefix(at + logtext::receivedAt.size());
    if (rest.size() <
        timeWidth + logtext::receivedOn.size() + dateWidth + logtext::receivedFrom.size())
        return std::nullopt;
    const std::string_view time = rest.substr(0, timeWidth);
    const std::string_view date = rest.substr(timeWidth + logtext::receivedOn.size(), dateWidth);
    if (!isTime(time) || !isDate(date) ||
        rest.substr(timeWidth, logtext::receivedOn.size()) != logtext::receivedOn ||
        rest.substr(timeWidth + logtext::receivedOn.size() + dateWidth,
                    logtext::receivedFrom.size()) != logtext::receivedFrom)
        return std::nullopt;
    entry.time = time;
    entry.date = date;
    rest.remove_prefix(timeWidth + logtext::receivedOn.size() + dateWidth +
                       logtext::receivedFrom.size());
    std::string_view sender;
    if (rest.ends_with(logtext::forwarded)) {
        entry.received = Received::forwarded;
        sender = rest.substr(0, rest.size() - logtext::forwarded.size());
    } else if (rest.ends_with(logtext::notForwarded)) {
        entry.received = Received::screenedOut;
        sender = rest.substr(0, rest.size() - logtext::notForwarded.size());
    } else {
        std::size_t digits = 0;
        while (digits < rest.size() && host::isDigit(rest[rest.size() - 1 - digits]))
            ++digits;
        const std::string_view ending = rest.substr(0, rest.size() - digits);
        const std::optional<int> status = errorLevelOf(rest.substr(rest.size() - digits));
        if (!status || !ending.ends_with(logtext::forwardFailed)) return std::nullopt;
        entry.received = Received::notSent;
        entry.errorLevel = *status;
        sender = ending.substr(0, ending.size() - logtext::forwardFailed.size());
    }
    entry.sender = trimmed(sender);
    return entry;
}

} // namespace

std::optional<LogEntry> parseLogLine(std::string_view line, std::size_t number) {
    LogEntry entry;
    entry.line = number;
    if (line.starts_with(logtext::fax))
        return parseQueueLine(line.substr(logtext::fax.size()), entry);
    if (line.starts_with(logtext::received))
        return parseReceivedLine(line.substr(logtext::received.size()), entry);
    return std::nullopt;
}

std::vector<LogEntry> parseLog(std::string_view text) {
    std::vector<LogEntry> entries;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // A power cut can leave NULs where the disk had not yet put the
        // bytes of a line before this one.
        line.remove_prefix(std::min(line.find_first_not_of('\0'), line.size()));
        if (auto entry = parseLogLine(line, ++number)) entries.push_back(std::move(*entry));
    }
    return entries;
}

std::string queueNameOf(std::string_view faxName) {
    return dospath::capitals(output::withExtension(faxName, ".REC"));
}

std::string clockKey(std::string_view date, std::string_view time) {
    if (date.size() != dateWidth || time.size() != timeWidth) return {};
    std::string key;
    key.append(date.substr(6, 4)).append(date.substr(0, 2)).append(date.substr(3, 2));
    key.append(time.substr(0, 2)).append(time.substr(3, 2)).append(time.substr(6, 2));
    return key;
}

LogView viewOf(const std::vector<LogEntry>& entries) {
    LogView view;
    // A later word on a fax forwarded at once that did not go: about its
    // file, or about the queued file it would be resent as.
    const auto overtake = [&view](const LogEntry& by, const std::string* faxName,
                                  const std::string* queueName) {
        for (auto it = view.notSent.begin(); it != view.notSent.end();) {
            const bool same = (faxName && it->first == *faxName) ||
                              (queueName && queueNameOf(it->first) == *queueName);
            if (!same) {
                ++it;
                continue;
            }
            view.since[it->first] = {it->second, by};
            it = view.notSent.erase(it);
        }
    };
    std::string lastClock;
    for (const LogEntry& entry : entries) {
        if (!entry.time.empty()) {
            if (!lastClock.empty()) view.clockBefore[entry.line] = lastClock;
            lastClock = clockKey(entry.date, entry.time);
        }
        const std::string name = dospath::capitals(entry.name);
        switch (entry.event) {
        case LogEvent::held: {
            const std::string queueName = queueNameOf(name);
            view.held[queueName] = entry;
            overtake(entry, &name, &queueName);
            break;
        }
        case LogEvent::sent:
            view.held.erase(name);
            view.sent[name] = entry;
            overtake(entry, nullptr, &name);
            break;
        case LogEvent::keptAsMark:
            view.held.erase(name);
            view.kept[dospath::capitals(entry.mark)] = entry;
            overtake(entry, nullptr, &name);
            break;
        case LogEvent::received:
            if (name.empty()) break;
            overtake(entry, &name, nullptr);
            if (entry.received == Received::notSent) {
                view.notSent[name] = entry;
                view.since.erase(name);
            }
            break;
        }
    }
    return view;
}

} // namespace tolvane::queue
