/*
 * Writes the fax line's logs as blank-separated NAME=VALUE text and finds deliveries again by
 * searching for those names. deliveredLine and deliveryOf are two halves of one format: a name
 * changed in the first must change in the second too, or earlier deliveries are no longer found.
 */
#include "bgfax/transcript.h"

#include "host/decimal.h"
#include "hylafax/bridge_log.h"

namespace tolvane::bgfax {

namespace {

// The value of " NAME=" up to the next blank.
std::string valueOf(std::string_view line, std::string_view name) {
    // The leading blank keeps a name from matching the end of a longer one, and the 2 added below
    // skips that blank and the equals sign. When no blank follows the value, substr runs to the
    // end of the line.
    const std::size_t at = line.find(" " + std::string(name) + "=");
    if (at == std::string_view::npos) return {};
    const std::size_t from = at + name.size() + 2;
    return std::string(line.substr(from, line.find(' ', from) - from));
}

} // namespace

std::string sendLine(const SendEntry& e) {
    return "SEND attempt=" + std::to_string(e.attempt) + " date=" + e.date + " time=" + e.time +
           " file=" + e.file + " dest=" + e.destination + " result=" + std::to_string(e.result) +
           " copy=" + e.copy + (e.already ? " already=" + std::to_string(e.already) : "") + "\r\n";
}

std::string receiveLine(const ReceiveEntry& e) {
    return "RECEIVE date=" + e.date + " time=" + e.time + " fax=" + e.faxName +
           " sender=" + e.senderId + " record=" + e.recordPath + "\r\n";
}

std::size_t sendingsIn(std::string_view transcript) {
    std::size_t count = 0;
    hylafax::eachLine(transcript, [&count](std::string_view line) {
        count += line.starts_with("SEND ");
        return true;
    });
    return count;
}

std::string deliveredLine(const Delivered& d) {
    return "SENT attempt=" + std::to_string(d.attempt) + " date=" + d.date + " time=" + d.time +
           " copy=" + d.copy + " key=" + d.key + " fax=" + d.fax + " dest=" + d.destination +
           "\r\n";
}

std::optional<Delivered> deliveryOf(std::string_view memory, std::string_view key,
                                    const host::DateTime& now,
                                    const std::function<bool(const std::string&)>& kept) {
    std::optional<Delivered> found;
    hylafax::eachLine(memory, [&](std::string_view line) {
        if (!line.starts_with("SENT ") || valueOf(line, "key") != key) return true;
        Delivered d;
        d.attempt = host::decimalValue<std::size_t>(valueOf(line, "attempt")).value_or(0);
        d.date = valueOf(line, "date");
        d.time = valueOf(line, "time");
        d.copy = valueOf(line, "copy");
        d.key = key;
        const std::optional<host::DateTime> at = hylafax::clockOf(d.date, d.time);
        // A later match replaces an earlier one, so the last usable line wins. The caller is asked
        // about the copy only once the time parses and lies within the day.
        if (at && hylafax::withinADay(*at, now) && !d.copy.empty() && kept(d.copy))
            found = std::move(d);
        return true;
    });
    return found;
}

} // namespace tolvane::bgfax
