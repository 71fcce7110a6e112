/*
 * Writes the send bridge's log lines, reads them back, and finds in them whether a fax has already
 * been delivered. The text builders and parseLogLine share one set of phrases, so what logLine
 * writes can be split again into place, file, number and outcome. The settings are found first,
 * because they name the log. For a repeat check, faxKey identifies a fax and jobTag puts that key
 * in the log beside a job number; deliveryInLog then looks for a later "sent" line of the same
 * job. That search depends on the tagged line standing before the sent one.
 */
#include "hylafax/bridge_log.h"

#include "host/clock_text.h"
#include "host/decimal.h"
#include "host/dos_path.h"
#include "host/host_process.h"

#include <cstdint>
#include <cstdio>
#include <set>

namespace tolvane::hylafax {

namespace {

namespace process = host::process;

// These phrases, blanks included, are both written and matched. Rewording one also stops
// parseLogLine from recognising lines logged earlier.
constexpr std::string_view program = "bgfax-hylafax: ";
constexpr std::string_view to = " to ";
constexpr std::string_view queuedAs = "queued as job ";
constexpr std::string_view sentAs = "sent (job ";
constexpr std::string_view alreadySentAs = "already sent as job ";
constexpr std::string_view failedWith = "failed with ";
constexpr std::string_view job = "job ";
constexpr std::string_view tagged = " tagged ";
constexpr std::string_view tagHead = "TOLVANE-";
constexpr std::size_t clockWidth = 19; // MM-DD-YYYY HH:MM:SS
// The 64-bit hash of faxKey in hexadecimal, leading zeros kept.
constexpr std::size_t keyWidth = 16;

// Counts the digits from a position on. Zero means no number stands there, which callers take as
// "not this form".
std::size_t digitsAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && host::isDigit(text[end]))
        ++end;
    return end - at;
}

// "C:\FAX (/srv/fax)" gives the folder C:\FAX and the host folder /srv/fax. Without the
// parentheses the whole text is the folder.
Place placeOf(std::string_view text) {
    const std::size_t open = text.find(" (");
    if (open == std::string_view::npos || !text.ends_with(')')) return {std::string(text), {}};
    return {std::string(text.substr(0, open)),
            std::string(text.substr(open + 2, text.size() - open - 3))};
}

// "failed with CODE (DETAIL)": the reason, and the job when DETAIL is
// "job N: REASON". Other failures are their own reason.
void readFailure(std::string_view said, LoggedSending& sending) {
    sending.says = LoggedSending::Says::failed;
    // The whole text stands as the reason until the full form has matched, so an early return
    // loses nothing.
    sending.reason = said;
    if (!said.starts_with(failedWith)) return;
    // For "failed with 5 (job 12: busy)" the code is one digit, open is 13 and the detail is "job
    // 12: busy"; that leaves job 12 and the reason "busy". A negative code has no digit here, so
    // its text stays whole.
    const std::size_t code = digitsAt(said, failedWith.size());
    const std::size_t open = failedWith.size() + code;
    if (code == 0 || said.substr(open, 2) != " (" || !said.ends_with(')')) return;
    std::string_view detail = said.substr(open + 2, said.size() - open - 3);
    if (detail.starts_with(job)) {
        const std::size_t id = digitsAt(detail, job.size());
        if (id > 0 && detail.substr(job.size() + id, 2) == ": ") {
            sending.job = detail.substr(job.size(), id);
            detail.remove_prefix(job.size() + id + 2);
        }
    }
    sending.reason = detail;
}

// Days since 1 March of year 0 of the proleptic Gregorian calendar.
std::int64_t dayNumber(int year, int month, int day) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at its end.
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    // The fraction gives the days before a month counted from March: April is 1, (153 + 2) / 5 =
    // 31; May is 2, (306 + 2) / 5 = 61.
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return std::int64_t{era} * 146097 + dayOfEra;
}

// Meant for differences between two clocks; no time zone enters. The 64-bit day number keeps the
// product from overflowing an int.
std::int64_t secondsOf(const host::DateTime& clock) {
    return dayNumber(clock.year, clock.month, clock.day) * 86400 + clock.hour * 3600 +
           clock.minute * 60 + clock.second;
}

// Lower case only, as faxKey writes it; a key in capitals is refused.
bool isHexKey(std::string_view text) {
    if (text.size() != keyWidth) return false;
    for (char c : text)
        if (!host::isDigit(c) && !(c >= 'a' && c <= 'f')) return false;
    return true;
}

// Host folders decide, byte for byte, when both sides have one. Otherwise the DOS folders are
// compared without regard to case, since logLine may have left the host folder out.
bool sameFolder(const Place& logged, const Place& place) {
    if (!logged.hostFolder.empty() && !place.hostFolder.empty())
        return logged.hostFolder == place.hostFolder;
    return host::dospath::capitals(logged.folder) == host::dospath::capitals(place.folder);
}

} // namespace

// An empty name counts as none given. A named file that cannot be read is an error, while a
// missing fallback is not.
SendSettings findSendSettings(const std::optional<std::string>& named,
                              const std::string& fallback) {
    SendSettings found;
    const bool isNamed = named && !named->empty();
    found.path = isNamed ? *named : fallback;
    const std::optional<std::string> text = process::readFile(found.path);
    if (!text) {
        // Without a file of its own the bridge uses the local server.
        if (!isNamed) {
            // The empty path tells readSendLog that no settings file was used, so it does not
            // complain about a missing LOG.
            found.path.clear();
            found.settings = Settings{};
        } else {
            found.error = "cannot read " + found.path + ": " + process::lastErrorText();
        }
        return found;
    }
    found.settings = parseSettings(*text, found.error);
    if (!found.settings) found.error = found.path + ": " + found.error;
    return found;
}

// The note says why there is no log text. Text and note both stay unset when neither a settings
// file nor a LOG exists.
SendLog readSendLog(const std::optional<std::string>& named, const std::string& fallback) {
    const SendSettings found = findSendSettings(named, fallback);
    SendLog log;
    if (!found.settings) {
        log.note = "the send bridge's settings (" + std::string(sendSettingsVariable) + "=" +
                   found.path + ") cannot be read (" + found.error + ")";
        return log;
    }
    log.path = found.settings->valueOr("LOG", "");
    if (log.path.empty()) {
        // Settings of its own without a LOG: the server's reasons are lost.
        if (!found.path.empty())
            log.note = "the send bridge's settings " + found.path + " set no LOG";
        return log;
    }
    log.text = process::readFile(log.path);
    if (!log.text)
        log.note = "the send bridge's log " + log.path + " cannot be read (" +
                   process::lastErrorText() + ")";
    return log;
}

// The file must hold no blank and the number no ": ", or parseLogLine splits the line elsewhere.
// The outcome follows after ": ".
std::string sendingText(std::string_view file, std::string_view number) {
    return std::string(file) + std::string(to) + std::string(number);
}

// Only the job's digits are read back; the server's name is for whoever reads the log.
std::string queuedText(std::string_view id, std::string_view server) {
    return std::string(queuedAs) + std::string(id) + " on " + std::string(server);
}

std::string sentText(std::string_view id) {
    return std::string(sentAs) + std::string(id) + ")";
}

// Ties a job number to a fax key; without this line deliveryInLog does not accept the job's "sent"
// line.
std::string taggedText(std::string_view id, std::string_view tag) {
    return std::string(job) + std::string(id) + std::string(tagged) + std::string(tag);
}

// Read back as sent with the again mark; the time given here is not parsed.
std::string alreadySentText(std::string_view id, std::string_view time) {
    return std::string(alreadySentAs) + std::string(id) + " at " + std::string(time);
}

// With jobText as the detail, readFailure recovers both the job and the reason.
std::string failedText(int code, std::string_view detail) {
    return std::string(failedWith) + std::to_string(code) + " (" + std::string(detail) + ")";
}

std::string jobText(std::string_view id, std::string_view reason) {
    return std::string(job) + std::string(id) + ": " + std::string(reason);
}

// The host folder is added only when it differs from the folder, and an empty folder drops the
// place altogether. The text must be a single line, as the line end is added here.
std::string logLine(const host::DateTime& now, const Place& place, std::string_view text) {
    std::string line = host::dateText(now) + ' ' + host::timeText(now) + ' ';
    if (!place.folder.empty()) {
        line += place.folder;
        if (!place.hostFolder.empty() && place.hostFolder != place.folder)
            line += " (" + place.hostFolder + ")";
        line += ' ';
    }
    return line + std::string(program) + std::string(text) + '\n';
}

// Gives nullopt for a line that is not the bridge's or lacks file, number or outcome, so other
// programs' lines in a shared log are passed over.
std::optional<LoggedSending> parseLogLine(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The length is tested first; the fixed positions used below depend on it.
    if (line.size() <= clockWidth + 1 ||
        !host::hasDigitShape(line.substr(0, clockWidth), "99-99-9999 99:99:99") ||
        line[clockWidth] != ' ')
        return std::nullopt;
    LoggedSending sending;
    sending.date = line.substr(0, 10);
    sending.time = line.substr(11, 8);
    line.remove_prefix(clockWidth + 1);
    // The program's name stands right after the clock or after a place and a blank; what lies
    // before it is the place.
    const std::size_t at = line.starts_with(program) ? 0 : line.find(" " + std::string(program));
    if (at == std::string_view::npos) return std::nullopt;
    if (at > 0) sending.place = placeOf(line.substr(0, at));
    line.remove_prefix(at == 0 ? program.size() : at + 1 + program.size());
    // FILE to NUMBER: what became of it. The file is one word; the number
    // is what the script gave.
    const std::size_t blank = line.find(' ');
    if (blank == 0 || blank == std::string_view::npos || line.substr(blank, to.size()) != to)
        return std::nullopt;
    sending.file = line.substr(0, blank);
    // The first ": " after " to " ends the number, so a later one, as in "failed with 5 (job 12:
    // busy)", stays in the outcome.
    const std::size_t colon = line.find(": ", blank + to.size());
    if (colon == std::string_view::npos) return std::nullopt;
    sending.number = line.substr(blank + to.size(), colon - blank - to.size());
    const std::string_view said = line.substr(colon + 2);
    const std::size_t taggedJob = said.starts_with(job) ? digitsAt(said, job.size()) : 0;
    if (said.starts_with(queuedAs)) {
        sending.says = LoggedSending::Says::queued;
        sending.job = said.substr(queuedAs.size(), digitsAt(said, queuedAs.size()));
    } else if (taggedJob > 0 && said.substr(job.size() + taggedJob, tagged.size()) == tagged) {
        sending.says = LoggedSending::Says::tagged;
        sending.job = said.substr(job.size(), taggedJob);
        // For a tagged line the reason field carries the tag, which deliveryInLog hands to
        // parseJobTag.
        sending.reason = said.substr(job.size() + taggedJob + tagged.size());
    } else if (said.starts_with(sentAs)) {
        sending.says = LoggedSending::Says::sent;
        sending.job = said.substr(sentAs.size(), digitsAt(said, sentAs.size()));
    } else if (said.starts_with(alreadySentAs)) {
        sending.says = LoggedSending::Says::sent;
        sending.again = true;
        sending.job = said.substr(alreadySentAs.size(), digitsAt(said, alreadySentAs.size()));
    } else {
        // Any other outcome counts as a failure.
        readFailure(said, sending);
    }
    return sending;
}

// Mixes each byte into a 64-bit hash by exclusive or and a multiplication that wraps. Changing the
// numbers, the order of the parts or the separator gives new keys, and tags already logged no
// longer match.
std::string faxKey(std::string_view folder, std::string_view name, std::string_view number,
                   std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    const auto add = [&hash](std::string_view part) {
        for (const char c : part) {
            // Without the cast, bytes above 7Fh would be sign-extended where char is signed, and
            // the key would differ between platforms.
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ULL;
        }
    };
    for (const std::string_view part : {folder, name, number}) {
        add(part);
        // The zero byte keeps "AB" + "C" apart from "A" + "BC". Its length is given because a view
        // made from "\0" alone would be empty.
        add(std::string_view("\0", 1));
    }
    add(bytes);
    char text[keyWidth + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Checks the shape first, then the ranges. The day is held to 31 whatever the month.
std::optional<host::DateTime> clockOf(std::string_view date, std::string_view time) {
    if (!host::hasDigitShape(date, "99-99-9999") || !host::hasDigitShape(time, "99:99:99"))
        return std::nullopt;
    const auto at = [](std::string_view text, std::size_t from, std::size_t width) {
        return host::decimalValue<int>(text.substr(from, width)).value_or(0);
    };
    host::DateTime clock;
    clock.month = at(date, 0, 2);
    clock.day = at(date, 3, 2);
    clock.year = at(date, 6, 4);
    clock.hour = at(time, 0, 2);
    clock.minute = at(time, 3, 2);
    clock.second = at(time, 6, 2);
    if (clock.month < 1 || clock.month > 12 || clock.day < 1 || clock.day > 31 || clock.hour > 23 ||
        clock.minute > 59 || clock.second > 59)
        return std::nullopt;
    return clock;
}

// Works in both directions, so a log time slightly ahead of now still counts. Exactly 24 hours
// apart is already too far.
bool withinADay(const host::DateTime& one, const host::DateTime& other) {
    const std::int64_t apart = secondsOf(one) - secondsOf(other);
    return apart > -86400 && apart < 86400;
}

std::string jobTag(std::string_view key, const host::DateTime& queued) {
    char clock[32];
    // The remainders hold each field to its width, because parseJobTag expects exactly 14 digits.
    std::snprintf(clock, sizeof clock, "%04d%02d%02d%02d%02d%02d", queued.year % 10000,
                  queued.month % 100, queued.day % 100, queued.hour % 100, queued.minute % 100,
                  queued.second % 100);
    return std::string(tagHead) + std::string(key) + "-" + clock;
}

std::optional<JobTag> parseJobTag(std::string_view tag) {
    constexpr std::size_t clockDigits = 14;
    // 8 characters of head, 16 of key, a hyphen and 14 digits: 39 in all. With the length settled,
    // the cuts below stay inside the tag.
    if (!tag.starts_with(tagHead) || tag.size() != tagHead.size() + keyWidth + 1 + clockDigits)
        return std::nullopt;
    const std::string_view key = tag.substr(tagHead.size(), keyWidth);
    const std::string_view clock = tag.substr(tagHead.size() + keyWidth + 1);
    if (!isHexKey(key) || tag[tagHead.size() + keyWidth] != '-' ||
        !host::hasDigitShape(clock, "99999999999999"))
        return std::nullopt;
    // Puts the digits into the log's own form so that clockOf checks the ranges: 20240305140709
    // becomes 03-05-2024 and 14:07:09.
    const std::string date = std::string(clock.substr(4, 2)) + "-" +
                             std::string(clock.substr(6, 2)) + "-" +
                             std::string(clock.substr(0, 4));
    const std::string time = std::string(clock.substr(8, 2)) + ":" +
                             std::string(clock.substr(10, 2)) + ":" +
                             std::string(clock.substr(12, 2));
    const std::optional<host::DateTime> queued = clockOf(date, time);
    if (!queued) return std::nullopt;
    return JobTag{std::string(key), *queued};
}

// Goes through the log once, collecting jobs tagged with the key and matching "sent" lines against
// them. The last match wins; nullopt means no delivery within a day of now.
std::optional<Delivery> deliveryInLog(std::string_view log, const Place& place,
                                      std::string_view file, std::string_view number,
                                      std::string_view key, const host::DateTime& now) {
    namespace dospath = host::dospath;
    const std::string name = dospath::capitals(dospath::lastComponent(file));
    std::set<std::string> jobs; // tagged with the key
    std::optional<Delivery> found;
    eachLine(log, [&](std::string_view line) {
        const std::optional<LoggedSending> sending = parseLogLine(line);
        // The number must match exactly, while the file is compared by its last component without
        // regard to case.
        if (!sending || sending->number != number || !sameFolder(sending->place, place) ||
            dospath::capitals(dospath::lastComponent(sending->file)) != name)
            return true;
        if (sending->says == LoggedSending::Says::tagged) {
            const std::optional<JobTag> tag = parseJobTag(sending->reason);
            if (tag && tag->key == key) jobs.insert(sending->job);
            return true;
        }
        // Lines marked again are left out because they repeat an earlier delivery. Were they
        // counted, a fax sent at 10:00 and reported again at 09:00 the next day would still be
        // found at 11:00, 25 hours after it went out.
        const std::optional<host::DateTime> at = clockOf(sending->date, sending->time);
        if (sending->says == LoggedSending::Says::sent && !sending->again &&
            jobs.count(sending->job) && at && withinADay(*at, now))
            found = Delivery{sending->job, sending->date, sending->time};
        return true;
    });
    return found;
}

} // namespace tolvane::hylafax
