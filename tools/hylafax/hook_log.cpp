/*
 * Finds the hook settings, writes lines for the LOG they name and reads such lines back.
 * handedOverText and refusedText compose a text, and HookLog::say stamps a text by way of
 * hookLogLine and sends it out. parseHandOver and parseRefusal take a line apart again, once
 * textOf has checked its stamp and program name. Both directions rely on the same text pieces in
 * the same order.
 */
#include "hylafax/hook_log.h"

#include "host/clock_text.h"
#include "host/decimal.h"

#include <cstdio>

namespace tolvane::hylafax {

namespace {

namespace process = host::process;

// Shared by the composing and the parsing functions, quotes and blanks included. Rewording one
// keeps the two in step for new lines, but lines already in a LOG will no longer parse.
constexpr std::string_view callFrom = "call from \"";
constexpr std::string_view refusedOn = "\" refused on ";
constexpr std::string_view becauseListed = ": the number is in the sender list";
constexpr std::string_view handedFrom = " from \"";
constexpr std::string_view handedAs = "\" as ";
constexpr std::string_view tolvaneEnded = ": TOLVANE ended with ";
constexpr std::size_t dateWidth = 10; // MM-DD-YYYY
constexpr std::size_t timeWidth = 8;  // HH:MM:SS

} // namespace

// Options count only in front: the first other argument ends them, so a CallID value after the
// device cannot change the settings. "-c a.conf ttyS0 -c x" gives a.conf and leaves "ttyS0 -c x"
// as the rest. When the option is repeated, the last one stands.
HookCommandLine splitSettingsOption(const std::vector<std::string>& arguments) {
    HookCommandLine line;
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A "-c" with nothing after it fails this test and stays in rest as a plain argument.
        if ((argument == "-c" || argument == "--config") && i + 1 < arguments.size()) {
            line.settingsPath = arguments[++i];
        } else if (argument.starts_with("--config=")) {
            // 9 is the length of "--config="; with nothing after it the path stays empty, which
            // readHookSettings takes as not given.
            line.settingsPath = argument.substr(9);
        } else {
            break;
        }
    }
    line.rest.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
    return line;
}

HookSettings readHookSettings(const std::string& given) {
    HookSettings found;
    found.path = given.empty() ? process::variable(receiveSettingsVariable).value_or("") : given;
    if (found.path.empty()) {
        found.error = "no settings: give -c FILE or set " + std::string(receiveSettingsVariable);
        return found;
    }
    const std::optional<std::string> text = process::readFile(found.path);
    std::string error;
    if (text) found.settings = parseSettings(*text, error);
    if (!found.settings)
        found.error = "cannot read the settings " + found.path + ": " +
                      (text ? error : process::lastErrorText());
    return found;
}

std::string hookLogLine(const host::DateTime& now, std::string_view program,
                        std::string_view text) {
    return host::dateText(now) + ' ' + host::timeText(now) + ' ' + std::string(program) + ": " +
           std::string(text) + '\n';
}

void HookLog::say(const std::string& text, process::LogLevel level) const {
    // One reading of the clock serves standard error and the LOG, so both get the identical line.
    // The system log gets the bare text, with the program name passed separately.
    const std::string line = hookLogLine(process::localTime(), program_, text);
    std::fputs(line.c_str(), stderr);
    if (!path_.empty()) process::appendFile(path_, line);
    process::systemLog(program_, level, text);
}

std::string refusedText(std::string_view number, std::string_view device) {
    return std::string(callFrom) + std::string(number) + std::string(refusedOn) +
           std::string(device) + std::string(becauseListed);
}

namespace {

// The text of a LOG line by `program`, after its date and time, which
// go into `date` and `time`; nullopt for a line of another form.
std::optional<std::string_view> textOf(std::string_view line, std::string_view program,
                                       std::string& date, std::string& time) {
    // Comes to 20 (10 + 1 + 8 + 1), so the size test also covers the two blanks looked up at 10
    // and 19.
    const std::size_t head = dateWidth + 1 + timeWidth + 1;
    if (line.size() < head || line[dateWidth] != ' ' || line[head - 1] != ' ') return std::nullopt;
    date = line.substr(0, dateWidth);
    time = line.substr(dateWidth + 1, timeWidth);
    if (!host::hasDigitShape(date, "99-99-9999") || !host::hasDigitShape(time, "99:99:99"))
        return std::nullopt;
    std::string_view text = line.substr(head);
    // The ": " has to follow at once, which turns away a program whose name merely begins with
    // this one. starts_with goes first, so substr cannot start beyond the end of the text.
    if (!text.starts_with(program) || text.substr(program.size(), 2) != ": ") return std::nullopt;
    return text.substr(program.size() + 2);
}

} // namespace

std::string handedOverText(std::string_view qfile, std::string_view sender,
                           std::string_view faxName, const std::optional<int>& status,
                           std::string_view verdict, std::string_view note) {
    // Gives, for example: q1 from "555" as A.FAX: TOLVANE ended with 0, held; late. parseHandOver
    // ends the verdict at the first "; ", so a verdict must not contain that pair itself.
    return std::string(qfile) + std::string(handedFrom) + std::string(sender) +
           std::string(handedAs) + std::string(faxName) + std::string(tolvaneEnded) +
           (status ? std::to_string(*status) : std::string("no run")) + ", " +
           std::string(verdict) + (note.empty() ? "" : "; " + std::string(note));
}

std::optional<LoggedHandOver> parseHandOver(std::string_view line) {
    LoggedHandOver handed;
    std::string time;
    const std::optional<std::string_view> said = textOf(line, receiveHookName, handed.date, time);
    if (!said) return std::nullopt;
    const std::string_view text = *said;
    // Each search starts behind the piece found before it, so the pieces must stand in the order
    // handedOverText writes them. The qfile and the status are passed over, not kept.
    const std::size_t from = text.find(handedFrom);
    if (from == std::string_view::npos) return std::nullopt;
    const std::size_t as = text.find(handedAs, from + handedFrom.size());
    if (as == std::string_view::npos) return std::nullopt;
    const std::size_t ended = text.find(tolvaneEnded, as + handedAs.size());
    if (ended == std::string_view::npos) return std::nullopt;
    const std::size_t comma = text.find(", ", ended + tolvaneEnded.size());
    if (comma == std::string_view::npos) return std::nullopt;
    handed.sender = text.substr(from + handedFrom.size(), as - from - handedFrom.size());
    handed.faxName = text.substr(as + handedAs.size(), ended - as - handedAs.size());
    // Without a note the inner find gives npos, and substr clips the overlarge count to the end of
    // the line: "held; late" and "held" both give "held".
    handed.verdict = text.substr(comma + 2, text.find("; ", comma + 2) - comma - 2);
    return handed;
}

std::vector<LoggedHandOver> heldHandOvers(std::string_view hookLog) {
    std::vector<LoggedHandOver> held;
    for (std::size_t start = 0; start < hookLog.size();) {
        std::size_t end = hookLog.find('\n', start);
        if (end == std::string_view::npos) end = hookLog.size();
        std::optional<LoggedHandOver> handed = parseHandOver(hookLog.substr(start, end - start));
        start = end + 1;
        if (handed && handed->verdict == "held") held.push_back(std::move(*handed));
    }
    return held;
}

std::optional<LoggedRefusal> parseRefusal(std::string_view line) {
    LoggedRefusal refusal;
    const std::optional<std::string_view> said =
        textOf(line, refusalProgramName, refusal.date, refusal.time);
    if (!said) return std::nullopt;
    std::string_view text = *said;
    // The ending is needed as well: the refusal program's line for a call it let in can open with
    // the same words. A line end left on the line would make this test fail.
    if (!text.starts_with(callFrom) || !text.ends_with(becauseListed)) return std::nullopt;
    text.remove_prefix(callFrom.size());
    const std::size_t end = text.find(refusedOn);
    if (end == std::string_view::npos) return std::nullopt;
    refusal.number = text.substr(0, end);
    return refusal;
}

HookLogText readHookLog() {
    HookLogText log;
    const std::optional<std::string> named = process::variable(receiveSettingsVariable);
    const bool isNamed = named && !named->empty();
    // Without settings named, the usual ones when they are there; a station
    // without them has no receive hook, and no LOG.
    if (!isNamed && !process::readFile(defaultReceiveSettings)) return log;
    const HookSettings found = readHookSettings(isNamed ? *named : defaultReceiveSettings);
    if (!found.settings) {
        log.note = found.error;
        return log;
    }
    log.path = found.settings->valueOr(logKey, "");
    // Settings without a LOG are no error: path, text and note stay as empty as for a station
    // without settings.
    if (log.path.empty()) return log;
    log.text = process::readFile(log.path);
    if (!log.text) log.note = "cannot read " + log.path + ": " + process::lastErrorText();
    return log;
}

} // namespace tolvane::hylafax
