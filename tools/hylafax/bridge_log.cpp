#include "hylafax/bridge_log.h"

#include "host/clock_text.h"
#include "host/decimal.h"
#include "host/host_process.h"

namespace tolvane::hylafax {

namespace {

namespace process = host::process;

constexpr std::string_view program = "bgfax-hylafax: ";
constexpr std::string_view to = " to ";
constexpr std::string_view queuedAs = "queued as job ";
constexpr std::string_view sentAs = "sent (job ";
constexpr std::string_view failedWith = "failed with ";
constexpr std::string_view job = "job ";
constexpr std::size_t clockWidth = 19; // MM-DD-YYYY HH:MM:SS

std::size_t digitsAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && host::isDigit(text[end]))
        ++end;
    return end - at;
}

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
    sending.reason = said;
    if (!said.starts_with(failedWith)) return;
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

} // namespace

SendSettings findSendSettings(const std::optional<std::string>& named,
                              const std::string& fallback) {
    SendSettings found;
    const bool isNamed = named && !named->empty();
    found.path = isNamed ? *named : fallback;
    const std::optional<std::string> text = process::readFile(found.path);
    if (!text) {
        // Without a file of its own the bridge uses the local server.
        if (!isNamed) {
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

std::string sendingText(std::string_view file, std::string_view number) {
    return std::string(file) + std::string(to) + std::string(number);
}

std::string queuedText(std::string_view id, std::string_view server) {
    return std::string(queuedAs) + std::string(id) + " on " + std::string(server);
}

std::string sentText(std::string_view id) {
    return std::string(sentAs) + std::string(id) + ")";
}

std::string failedText(int code, std::string_view detail) {
    return std::string(failedWith) + std::to_string(code) + " (" + std::string(detail) + ")";
}

std::string jobText(std::string_view id, std::string_view reason) {
    return std::string(job) + std::string(id) + ": " + std::string(reason);
}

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

std::optional<LoggedSending> parseLogLine(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() <= clockWidth + 1 ||
        !host::hasDigitShape(line.substr(0, clockWidth), "99-99-9999 99:99:99") ||
        line[clockWidth] != ' ')
        return std::nullopt;
    LoggedSending sending;
    sending.date = line.substr(0, 10);
    sending.time = line.substr(11, 8);
    line.remove_prefix(clockWidth + 1);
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
    const std::size_t colon = line.find(": ", blank + to.size());
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view said = line.substr(colon + 2);
    if (said.starts_with(queuedAs)) {
        sending.says = LoggedSending::Says::queued;
        sending.job = said.substr(queuedAs.size(), digitsAt(said, queuedAs.size()));
    } else if (said.starts_with(sentAs)) {
        sending.says = LoggedSending::Says::sent;
        sending.job = said.substr(sentAs.size(), digitsAt(said, sentAs.size()));
    } else {
        readFailure(said, sending);
    }
    return sending;
}

} // namespace tolvane::hylafax
