#include "senders/station_senders.h"

#include "failure/failure.h"
#include "host/dos_path.h"
#include "host/failure_detail.h"
#include "host/file_operations.h"
#include "host/open_file_table.h"
#include "host/path_resolution.h"
#include "host/station_lock.h"
#include "host/whole_file.h"
#include "input/field_reader.h"
#include "input/station.h"
#include "output/scripts.h"
#include "report/activity.h"
#include "run/config.h"
#include "senders/sender_list.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>

namespace tolvane::senders {

namespace {

namespace dospath = host::dospath;
using failure::Failure;
using failure::FailureKind;

// The new list is written under this extension beside the list, read back,
// and put in the list's place once it is whole and on the disk; a list
// that has this extension itself takes the other.
constexpr std::string_view scratchExtension = ".$$$";
constexpr std::string_view otherScratchExtension = ".$$1";

std::string shown(std::string_view id) {
    return '"' + report::printable(id) + '"';
}

std::string entriesText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// The lines of a log, each with its number (from 1), without its line end
// and the NULs a power cut leaves at its start, read by the log's forms.
template <class Each> void eachEvent(std::string_view log, Each each) {
    std::size_t number = 0;
    while (!log.empty()) {
        const std::size_t end = log.find('\n');
        std::string_view line = log.substr(0, end);
        log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        line.remove_prefix(std::min(line.find_first_not_of('\0'), line.size()));
        if (const std::optional<report::Event> event = report::readEvent(line))
            each(*event, number);
    }
}

// What the log says an entry screened out: how many faxes, the last when.
struct Screenings {
    int faxes = 0;
    std::string time;
    std::string date;
};

// The station whose start-up folder is current: its configuration, read
// as tolvane reads it, and the files it names, found as tolvane finds
// them. What goes to the fax folder comes back to the start-up folder.
class Station {
  public:
    explicit Station(host::Machine& machine) : machine_(machine) {
        const char drive = machine_.currentDrive();
        std::string directory;
        machine_.currentDirectory(drive, directory);
        startFolder_ = std::string(1, drive) + ':' + directory;
        input::FieldReader configFile(machine_, files_, input::configRole);
        config_ = run::loadConfig(configFile);
        listPath_ = host::resolveFilePath(machine_, config_.senderListPath,
                                          "resolving the sender list (value 4 of TOLVANE.CFG)");
    }
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    host::Machine& machine() { return machine_; }
    host::OpenFileTable& files() { return files_; }
    const std::string& listPath() const { return listPath_; }

    std::string where(const std::string& full) {
        const std::string host = machine_.hostPath(full);
        return host.empty() || host == full ? full : full + " (" + host + ")";
    }

    // One run at a time on a station, this one included: the lock as
    // tolvane takes it. False when a break ended the wait.
    bool lock() {
        host::lockStation(machine_, config_.faxDirectory);
        return !machine_.takeBreakRequest();
    }

    // The list as the screening reads it; nullopt, and why in `error`,
    // when it cannot read it.
    std::optional<SenderList> readList(std::string& error) {
        try {
            return readSenderList(machine_, files_, listPath_);
        } catch (const Failure& failed) {
            error = "the sender list " + where(listPath_) +
                    " cannot be read as tolvane reads it: " +
                    failure::describe(failed.kind, failed.detail) +
                    ": tolvane-check tells what is wrong with it; nothing was changed";
            return std::nullopt;
        }
    }

    // The activity log as the run writes a screened-out fax's line (from
    // the start-up folder) and every other line (from the fax folder):
    // the one log, or two where a relative path names two files. Each with
    // its text, nullopt when it is not there.
    struct Log {
        std::string path;
        std::optional<std::string> text;
    };
    std::vector<Log> logs(std::vector<std::string>& notes) {
        std::vector<Log> found;
        const auto add = [&](const std::string& full) {
            if (std::any_of(found.begin(), found.end(),
                            [&](const Log& log) { return log.path == full; }))
                return;
            Log log{full, std::nullopt};
            std::vector<host::DirectoryEntry> entries;
            if (machine_.listEntries(full, entries) == host::DosError::none && !entries.empty()) {
                log.text = host::readWholeFile(machine_, full);
                if (!log.text)
                    notes.push_back(failure::describe(
                        "the activity log cannot be read",
                        host::detailOf(machine_, "reading", full, host::MachineReason::yes)));
            }
            found.push_back(std::move(log));
        };
        try {
            add(host::resolveFilePath(machine_, config_.logPath, "finding the activity log"));
            host::changeDirectory(machine_, config_.faxDirectory);
            add(host::resolveFilePath(machine_, config_.logPath, "finding the activity log"));
        } catch (const Failure& failed) {
            notes.push_back(failure::describe(failed.kind, failed.detail));
        }
        machine_.changeDirectory(startFolder_);
        return found;
    }

    // The list written whole in place of the old one: under the scratch
    // name with the list's access rights, on the disk, read back as the
    // screening reads it, then put in the list's place in one step and the
    // folder put on the disk. False, and why in `error`, when the new list
    // would not read as it should; the list is then left as it was.
    bool write(const SenderList& old, const std::string& bytes,
               const std::vector<std::string>& expected, std::size_t& cameIn, std::string& error) {
        const std::string_view name = dospath::lastComponent(listPath_);
        std::string scratchName = output::withExtension(name, scratchExtension);
        if (dospath::capitals(scratchName) == dospath::capitals(name))
            scratchName = output::withExtension(name, otherScratchExtension);
        const std::string folder(dospath::directoryOf(listPath_));
        const std::string scratch = dospath::join(folder, scratchName);
        bool reads = false;
        try {
            constexpr std::string_view doing = "writing the new sender list as";
            host::Handle handle = -1;
            if (machine_.createCopy(scratch, listPath_, handle) != host::DosError::none)
                failure::raiseFailure(
                    FailureKind::pathAccess,
                    host::detailOf(machine_, doing, scratch, host::MachineReason::yes));
            if (!host::writeAndClose(machine_, handle, bytes)) {
                failure::Detail detail =
                    host::detailOf(machine_, doing, scratch, host::MachineReason::yes);
                detail.reason = "the disk took less than all of it";
                failure::raiseFailure(FailureKind::diskFull, std::move(detail));
            }
            host::syncToDisk(machine_, scratch, "putting on the disk the new sender list");
            const SenderList written = readSenderList(machine_, files_, scratch);
            reads = written.bytes == bytes && readsAs(written, old, expected, cameIn);
            if (reads) host::replaceFile(machine_, files_, scratch, listPath_);
        } catch (...) {
            machine_.remove(scratch);
            throw;
        }
        if (!reads) {
            machine_.remove(scratch);
            error = "the sender list " + where(listPath_) +
                    " would not read as it should after this change, so it was left as it "
                    "was: make the change by hand, one entry a line, and tolvane-check it";
            return false;
        }
        host::syncToDisk(machine_, folder, "putting on the disk the sender list in");
        return true;
    }

  private:
    host::Machine& machine_;
    host::OpenFileTable files_;
    input::Config config_;
    std::string startFolder_;
    std::string listPath_;
};

// The list's heading: where it is and how far the screening reads it.
std::string heading(Station& station, const SenderList& list) {
    std::string text =
        "sender list " + station.where(list.path) + ": " + entriesText(list.entries.size());
    if (list.endedAtEof) return text + " before EOF";
    text += ", as many as tolvane reads, and no EOF among them";
    if (list.fieldsPastReach) text += ": what follows them is never read";
    return text;
}

// What a change leaves.
std::string nowHolds(Station& station, std::size_t entries, bool beforeEof) {
    return "the sender list " + station.where(station.listPath()) + " now holds " +
           entriesText(entries) + (beforeEof ? " before EOF" : "");
}

// The faxes the log says each sender was screened out of, by the sender
// exactly as the log has it.
std::map<std::string, Screenings> screenedOut(std::string_view log) {
    std::map<std::string, Screenings> by;
    eachEvent(log, [&](const report::Event& event, std::size_t) {
        if (event.kind != report::Kind::screenedOut || !event.day) return;
        Screenings& s = by[std::string(event.sender)];
        ++s.faxes;
        s.time = event.time;
        s.date = report::dayText(*event.day);
    });
    return by;
}

// Whether the log's name of a fax (blanks at its end as the record gave
// them) is the name asked for, in either case; a name asked for without
// an extension stands for the fax of that name with any.
bool sameFax(std::string_view logged, std::string_view asked) {
    const std::string name = dospath::capitals(dospath::withoutTrailingBlanks(logged));
    const std::string wanted = dospath::capitals(asked);
    if (name == wanted) return true;
    return wanted.find('.') == std::string::npos && name.substr(0, name.find('.')) == wanted;
}

// The log's last line for a received fax of that name.
struct FaxLine {
    std::string log;
    std::size_t line = 0;
    bool held = false; // a held fax's line names no sender
    std::string sender;
    std::string when; // "HH:MM:SS on MM-DD-YYYY"; empty on a held line
};

std::optional<FaxLine> lineFor(const std::vector<Station::Log>& logs, std::string_view faxName) {
    std::optional<FaxLine> found;
    for (const Station::Log& log : logs) {
        if (!log.text) continue;
        eachEvent(*log.text, [&](const report::Event& event, std::size_t number) {
            const bool received = event.kind == report::Kind::screenedOut ||
                                  event.kind == report::Kind::forwarded ||
                                  event.kind == report::Kind::notForwarded;
            if ((!received && event.kind != report::Kind::held) || !sameFax(event.name, faxName))
                return;
            FaxLine line{log.path, number, !received, std::string(event.sender), {}};
            if (event.day)
                line.when = std::string(event.time) + " on " + report::dayText(*event.day);
            // Across two logs the later clock decides; a held line has none.
            if (found && !found->when.empty() && !line.when.empty() && log.path != found->log) {
                const auto key = [](const std::string& when) {
                    return when.substr(18, 4) + when.substr(12, 5) + when.substr(0, 8);
                };
                if (key(line.when) < key(found->when)) return;
            }
            found = std::move(line);
        });
    }
    return found;
}

Result refused(std::string reason) {
    Result result;
    result.errors.push_back(std::move(reason));
    result.exitCode = 1;
    return result;
}

std::optional<std::size_t> indexOf(const SenderList& list, std::string_view id) {
    for (std::size_t i = 0; i < list.entries.size(); ++i)
        if (list.entries[i].value == id) return i;
    return std::nullopt;
}

std::vector<std::string> valuesOf(const SenderList& list) {
    std::vector<std::string> values;
    for (const Entry& entry : list.entries)
        values.push_back(entry.value);
    return values;
}

} // namespace

Result listSenders(host::Machine& machine) {
    Station station(machine);
    std::string error;
    const std::optional<SenderList> list = station.readList(error);
    if (!list) return refused(error);
    Result result;
    std::vector<std::string> notes;
    const std::vector<Station::Log> logs = station.logs(notes);
    std::map<std::string, Screenings> screened;
    std::string logText = "no activity log";
    if (!logs.empty()) {
        logText = "activity log " + station.where(logs.front().path);
        if (logs.front().text)
            screened = screenedOut(*logs.front().text);
        else
            logText += ", not there yet";
    }
    result.output.push_back(heading(station, *list) + "; " + logText);
    int faxes = 0;
    for (std::size_t i = 0; i < list->entries.size(); ++i) {
        const std::string& value = list->entries[i].value;
        std::string line = shown(value);
        line.append(line.size() < 16 ? 16 - line.size() : 1, ' ');
        const std::optional<std::size_t> first = indexOf(*list, value);
        if (*first != i) {
            line += "again (entry " + std::to_string(*first + 1) + " screens this sender first)";
        } else if (const std::string problem = entryProblem(value); !problem.empty()) {
            line += "never screens a fax out: " + problem;
        } else if (const auto it = screened.find(value); it != screened.end()) {
            faxes += it->second.faxes;
            line += std::to_string(it->second.faxes) + " screened out, the last at " +
                    it->second.time + " on " + it->second.date;
        } else {
            line += "none screened out";
        }
        result.output.push_back(std::move(line));
    }
    result.output.push_back(entriesText(list->entries.size()) + ", " + std::to_string(faxes) +
                            (faxes == 1 ? " fax" : " faxes") + " screened out by them in the log");
    result.errors = std::move(notes);
    return result;
}

Result addSenders(host::Machine& machine, const std::vector<std::string>& ids,
                  const std::vector<std::string>& fromFaxes) {
    Station station(machine);
    if (!station.lock()) return refused("broken off while waiting for the station's lock");
    std::string error;
    const std::optional<SenderList> list = station.readList(error);
    if (!list) return refused(error);

    Result result;
    std::vector<std::string> wanted = ids;
    if (!fromFaxes.empty()) {
        std::vector<std::string> notes;
        const std::vector<Station::Log> logs = station.logs(notes);
        for (const std::string& fax : fromFaxes) {
            const std::optional<FaxLine> line = lineFor(logs, fax);
            if (!line) {
                std::string reason = "the activity log has no line for a received fax " + fax;
                for (const std::string& note : notes)
                    reason += " (" + note + ")";
                return refused(reason + ": nothing was changed");
            }
            const std::string at = "line " + std::to_string(line->line) + " of " + line->log;
            if (line->held)
                return refused("the activity log's line for " + fax + " (" + at +
                               ") is its hold, which names no sender: add the sender by its "
                               "identifier; nothing was changed");
            result.output.push_back(fax + " came from " + shown(line->sender) + " at " +
                                    line->when + " (" + at + ")");
            wanted.push_back(line->sender);
        }
    }

    std::vector<std::string> adding;
    for (const std::string& id : wanted) {
        if (const std::string problem = entryProblem(id); !problem.empty())
            return refused(shown(id) + " cannot be an entry of the sender list: " + problem +
                           "; nothing was changed");
        if (const std::optional<std::size_t> at = indexOf(*list, id)) {
            result.output.push_back(shown(id) + " is on the list already (entry " +
                                    std::to_string(*at + 1) + "): not added again");
            continue;
        }
        if (std::find(adding.begin(), adding.end(), id) != adding.end()) continue;
        adding.push_back(id);
    }
    const std::size_t reach = input::senderListMaxEntries;
    if (list->entries.size() + adding.size() > reach)
        return refused(
            "the sender list " + station.where(list->path) + " holds " +
            entriesText(list->entries.size()) + ", and tolvane reads no more than " +
            std::to_string(reach) + ": " +
            (adding.size() == 1 ? shown(adding.front()) + " would be entry " +
                                      std::to_string(list->entries.size() + 1)
                                : "adding " + std::to_string(adding.size()) + " would take it to " +
                                      std::to_string(list->entries.size() + adding.size())) +
            ", which no fax ever meets; remove entries no longer needed first; nothing was "
            "changed");
    if (adding.empty()) return result;

    std::vector<std::string> expected = valuesOf(*list);
    expected.insert(expected.end(), adding.begin(), adding.end());
    std::size_t cameIn = 0;
    if (!station.write(*list, withAdded(*list, adding), expected, cameIn, error))
        return refused(error);
    for (const std::string& id : adding)
        result.output.push_back("added " + shown(id));
    result.output.push_back(nowHolds(station, expected.size(), true));
    return result;
}

Result removeSenders(host::Machine& machine, const std::vector<std::string>& ids) {
    Station station(machine);
    if (!station.lock()) return refused("broken off while waiting for the station's lock");
    std::string error;
    const std::optional<SenderList> list = station.readList(error);
    if (!list) return refused(error);

    Result result;
    std::vector<std::size_t> indices;
    std::vector<std::string> removing;
    for (const std::string& id : ids) {
        if (std::find(removing.begin(), removing.end(), id) != removing.end()) continue;
        std::size_t found = 0;
        for (std::size_t i = 0; i < list->entries.size(); ++i)
            if (list->entries[i].value == id) {
                indices.push_back(i);
                ++found;
            }
        if (found == 0) {
            result.errors.push_back(shown(id) + " is not on the sender list " +
                                    station.where(list->path) + ": nothing to remove");
            result.exitCode = 1;
            continue;
        }
        removing.push_back(id);
    }
    if (indices.empty()) return result;
    std::sort(indices.begin(), indices.end());

    std::vector<std::string> expected;
    for (std::size_t i = 0; i < list->entries.size(); ++i)
        if (!std::binary_search(indices.begin(), indices.end(), i))
            expected.push_back(list->entries[i].value);
    std::size_t cameIn = 0;
    if (!station.write(*list, withRemoved(*list, indices), expected, cameIn, error))
        return refused(error);
    for (const std::string& id : removing) {
        const auto times = std::count_if(list->entries.begin(), list->entries.end(),
                                         [&](const Entry& entry) { return entry.value == id; });
        result.output.push_back("removed " + shown(id) +
                                (times > 1 ? " (" + std::to_string(times) + " entries)" : ""));
    }
    result.output.push_back(nowHolds(station, expected.size() + cameIn, list->endedAtEof));
    if (cameIn > 0)
        result.output.push_back(
            entriesText(cameIn) + " from past the " + std::to_string(input::senderListMaxEntries) +
            " that tolvane reads now come within them: tolvane-senders list shows them");
    return result;
}

} // namespace tolvane::senders
