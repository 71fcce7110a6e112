/*
 * Finds the reason in the bridge's log text that belongs to one failed entry of the activity log.
 * Parsing keeps the recognised lines with their numbers; the lookup then filters them by clock,
 * file name and folder, and lets the last one left decide.
 */
#include "queue/bridge_reasons.h"

#include "host/dos_path.h"

namespace tolvane::queue {

namespace {

namespace dospath = host::dospath;
using hylafax::LoggedSending;

// Host folders decide when both sides have one; otherwise the DOS paths are compared in capitals.
bool inFolder(const hylafax::Place& logged, const hylafax::Place& faxFolder) {
    if (logged.folder.empty()) return true; // the line does not say
    if (!logged.hostFolder.empty() && !faxFolder.hostFolder.empty())
        return logged.hostFolder == faxFolder.hostFolder;
    return dospath::capitals(logged.folder) == dospath::capitals(faxFolder.folder);
}

} // namespace

std::vector<BridgeLine> parseBridgeLog(std::string_view text) {
    std::vector<BridgeLine> lines;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Lines that are not about a sending count too, so the number stays the line's place in
        // the LOG.
        ++number;
        if (auto sending = hylafax::parseLogLine(line))
            lines.push_back({number, std::move(*sending)});
    }
    return lines;
}

std::optional<Reason> reasonFor(const std::vector<BridgeLine>& lines, std::string_view file,
                                const hylafax::Place& faxFolder, const LogEntry& failed,
                                const std::string& since) {
    const std::string name = dospath::capitals(file);
    const std::string until = clockKey(failed.date, failed.time);
    if (until.empty()) return std::nullopt;
    const BridgeLine* last = nullptr;
    for (const BridgeLine& line : lines) {
        const LoggedSending& sending = line.sending;
        const std::string at = clockKey(sending.date, sending.time);
        // Both bounds are inclusive: a line with the same clock as `since` or `until` still
        // counts.
        if (at > until || (!since.empty() && at < since)) continue;
        if (dospath::capitals(dospath::lastComponent(sending.file)) != name) continue;
        if (!inFolder(sending.place, faxFolder)) continue;
        last = &line;
    }
    // The last match is kept whatever it says, so a failure followed by a matching line of another
    // outcome gives no reason.
    if (!last || last->sending.says != LoggedSending::Says::failed) return std::nullopt;
    return Reason{last->sending.reason, last->sending.job, last->line};
}

} // namespace tolvane::queue
