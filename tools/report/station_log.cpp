/*
 * Loads an activity log into memory with the path to show for it, and puts a finished chart into a
 * file. The station's own log goes through the machine: the configuration gives its path, which is
 * resolved, opened and read in blocks. A log given by host path, and the chart, use the host's
 * file functions directly. A failure handled here shows in the return value with its reason in
 * `error`, which stays untouched on success.
 */
#include "report/station_log.h"

#include "failure/failure.h"
#include "host/failure_detail.h"
#include "host/host_process.h"
#include "host/open_file_table.h"
#include "host/path_resolution.h"
#include "input/field_reader.h"
#include "input/station.h"
#include "run/config.h"

#include <array>

namespace tolvane::report {

namespace {

constexpr const char* unreadable = "cannot read the activity log";

} // namespace

std::optional<LogText> readStationLog(host::Machine& machine, std::string& error) {
    host::OpenFileTable files;
    std::string full;
    // Loading and resolving both report trouble by throwing failure::Failure, which ends here as
    // text in `error`; other exceptions pass on to the caller.
    try {
        input::FieldReader configFile(machine, files, input::configRole);
        const run::Config config = run::loadConfig(configFile);
        full = host::resolveFilePath(machine, config.logPath,
                                     "resolving the activity log (value 5 of TOLVANE.CFG)");
    } catch (const failure::Failure& failed) {
        error = failure::describe(failed.kind, failed.detail) +
                ": run tolvane-report in the station's start-up folder, where TOLVANE.CFG is "
                "(tolvane-check tells what is wrong with it), or name the log file";
        return std::nullopt;
    }
    host::Handle handle = -1;
    // Deny nothing: a run may be appending to it.
    if (machine.open(full, host::Access::read, host::Sharing::denyNone, handle) !=
        host::DosError::none) {
        error = failure::describe(
            unreadable, host::detailOf(machine, "opening", full, host::MachineReason::yes));
        return std::nullopt;
    }
    LogText log;
    const std::string host = machine.hostPath(full);
    // A log C:\LOG.TXT kept in /srv/log.txt is shown as "C:\LOG.TXT (/srv/log.txt)"; an empty or
    // identical host path leaves the first form alone.
    log.where = host.empty() || host == full ? full : full + " (" + host + ")";
    std::array<char, 65536> block{};
    for (;;) {
        std::size_t count = 0;
        if (machine.read(handle, block, count) != host::DosError::none) {
            error = failure::describe(
                unreadable, host::detailOf(machine, "reading", full, host::MachineReason::yes));
            machine.close(handle);
            return std::nullopt;
        }
        // Only a read of zero bytes ends the loop, and a short one goes round again: 70000 bytes
        // may come as 65536, 4464 and 0.
        if (count == 0) break;
        log.bytes.append(block.data(), count);
    }
    machine.close(handle);
    return log;
}

std::optional<LogText> readLogFile(const std::string& path, std::string& error) {
    std::optional<std::string> bytes = host::process::readFile(path);
    if (!bytes) {
        error = std::string(unreadable) + ": " + path + ": " + host::process::lastErrorText();
        return std::nullopt;
    }
    return LogText{std::move(*bytes), path};
}

bool writeChart(const std::string& path, std::string_view svg, std::string& error) {
    // A file there before is replaced: removed, and the chart written whole
    // in one write. Anything else of that name (a folder) is left alone and
    // refuses the write.
    if (host::process::readFile(path) && !host::process::removeEntry(path)) {
        error = "cannot replace " + path + " with the chart: " + host::process::lastErrorText();
        return false;
    }
    // This appends, so the removal has to come first, or the new SVG would follow the old one's
    // bytes.
    if (!host::process::appendFile(path, svg)) {
        error = "cannot write the chart to " + path + ": " + host::process::lastErrorText();
        return false;
    }
    return true;
}

} // namespace tolvane::report
