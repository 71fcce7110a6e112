#include "hylafax/hook_log.h"

#include "host/clock_text.h"
#include "host/decimal.h"

#include <cstdio>

namespace tolvane::hylafax {

namespace {

namespace process = host::process;

constexpr std::string_view callFrom = "call from \"";
constexpr std::string_view refusedOn = "\" refused on ";
constexpr std::string_view becauseListed = ": the number is in the sender list";
constexpr std::size_t dateWidth = 10; // MM-DD-YYYY
constexpr std::size_t timeWidth = 8;  // HH:MM:SS

bool digitsAndMarks(std::string_view text, std::string_view shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (shape[i] == '9' ? !host::isDigit(text[i]) : text[i] != shape[i]) return false;
    return true;
}

} // namespace

HookCommandLine splitSettingsOption(const std::vector<std::string>& arguments) {
    HookCommandLine line;
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if ((argument == "-c" || argument == "--config") && i + 1 < arguments.size()) {
            line.settingsPath = arguments[++i];
        } else if (argument.starts_with("--config=")) {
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
    const std::string line = hookLogLine(process::localTime(), program_, text);
    std::fputs(line.c_str(), stderr);
    if (!path_.empty()) process::appendFile(path_, line);
    process::systemLog(program_, level, text);
}

std::string refusedText(std::string_view number, std::string_view device) {
    return std::string(callFrom) + std::string(number) + std::string(refusedOn) +
           std::string(device) + std::string(becauseListed);
}

std::optional<LoggedRefusal> parseRefusal(std::string_view line) {
    const std::string program = std::string(refusalProgramName) + ": ";
    const std::size_t head = dateWidth + 1 + timeWidth + 1;
    if (line.size() < head || line[dateWidth] != ' ' || line[head - 1] != ' ') return std::nullopt;
    LoggedRefusal refusal{std::string(line.substr(0, dateWidth)),
                          std::string(line.substr(dateWidth + 1, timeWidth)),
                          {}};
    if (!digitsAndMarks(refusal.date, "99-99-9999") || !digitsAndMarks(refusal.time, "99:99:99"))
        return std::nullopt;
    std::string_view text = line.substr(head);
    if (!text.starts_with(program)) return std::nullopt;
    text.remove_prefix(program.size());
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
    if (log.path.empty()) return log;
    log.text = process::readFile(log.path);
    if (!log.text) log.note = "cannot read " + log.path + ": " + process::lastErrorText();
    return log;
}

} // namespace tolvane::hylafax
