#include "queue/station_queue.h"

#include "failure/failure.h"
#include "host/dos_path.h"
#include "host/failure_detail.h"
#include "host/file_operations.h"
#include "host/open_file_table.h"
#include "host/path_resolution.h"
#include "host/station_lock.h"
#include "host/whole_file.h"
#include "hylafax/hook_log.h"
#include "input/fax_record.h"
#include "input/field_reader.h"
#include "input/station.h"
#include "output/scripts.h"
#include "run/config.h"

#include <algorithm>
#include <array>
#include <span>
#include <variant>

namespace tolvane::queue {

namespace {

namespace dospath = host::dospath;
using failure::Failure;
using failure::FailureKind;
using host::DosError;

// The copy of a not-forwarded fax is made under this extension and given
// its queued name once it is whole and on the disk, so that no dispatch
// can ever find a part of it in the queue (the scratch name matches
// neither *.REC nor a mark).
constexpr std::string_view scratchExtension = ".$$$";

std::string where(host::Machine& machine, const std::string& full) {
    const std::string host = machine.hostPath(full);
    return host.empty() || host == full ? full : full + " (" + host + ")";
}

std::string lineText(const LogEntry& entry) {
    return "log line " + std::to_string(entry.line);
}

// The size of a file, read through the machine; nullopt when it cannot be
// opened.
std::optional<std::uint64_t> sizeOf(host::Machine& machine, const std::string& full) {
    host::Handle handle = -1;
    if (machine.open(full, host::Access::read, host::Sharing::denyNone, handle) != DosError::none)
        return std::nullopt;
    std::int64_t end = 0;
    const DosError refused = machine.seek(handle, 0, host::SeekFrom::end, end);
    machine.close(handle);
    if (refused != DosError::none || end < 0) return std::nullopt;
    return static_cast<std::uint64_t>(end);
}

// When the file was last written, as its directory entry keeps it;
// nullopt when a search does not find it.
std::optional<host::DateTime> writtenAt(host::Machine& machine, const std::string& full) {
    host::FileSearch search;
    if (machine.findFirst(full, search) != DosError::none) return std::nullopt;
    return search->written;
}

// Whether any entry, of whatever kind, stands under the name: a queued
// name is taken by a hidden file or a folder too.
bool taken(host::Machine& machine, const std::string& full) {
    std::vector<host::DirectoryEntry> entries;
    return machine.listEntries(full, entries) == DosError::none && !entries.empty();
}

bool isPlainName(std::string_view name) {
    return dospath::isValidName(name, false) && !dospath::isDeviceName(name);
}

std::string baseOf(std::string_view name) {
    return dospath::capitals(name.substr(0, name.find('.')));
}

// One look at a station: its configuration, its fax folder and its log,
// and what stands in the fax folder. The start-up folder is current again
// when it ends.
class Station {
  public:
    explicit Station(host::Machine& machine) : machine_(machine) {
        startFolder_ = currentFolder();
        input::FieldReader configFile(machine_, files_, input::configRole);
        config_ = run::loadConfig(configFile);
    }
    ~Station() { machine_.changeDirectory(startFolder_); }
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // One run at a time on a station, tolvane-queue included: wait for
    // the lock as tolvane takes it, from the start-up folder. False when a
    // break ended the wait: the lock is not held.
    bool lock() {
        host::lockStation(machine_, config_.faxDirectory);
        return !machine_.takeBreakRequest();
    }

    QueueState look(const hylafax::SendLog& bridge = {},
                    const std::optional<std::string>& hookLog = std::nullopt) {
        // The record is found from the start-up folder, as the run's
        // record test finds it.
        try {
            recordPath_ = host::resolveFilePath(machine_, config_.recordPath);
        } catch (const Failure&) {
            recordPath_.clear();
        }
        // The fax folder as the run makes it current, and the log as the
        // run writes every line but a screened-out fax's: from there.
        QueueState state;
        state.faxFolder = faxFolder_ = host::changeDirectory(machine_, config_.faxDirectory);
        state.logPath =
            host::resolveFilePath(machine_, config_.logPath, "finding the activity log");
        machine_.changeDirectory(startFolder_);
        state.faxFolderHost = machine_.hostPath(faxFolder_);
        state.logHost = machine_.hostPath(state.logPath);
        state.logFound = taken(machine_, state.logPath);
        if (state.logFound) {
            const std::optional<std::string> text = host::readWholeFile(machine_, state.logPath);
            if (!text)
                failure::raiseFailure(FailureKind::pathAccess,
                                      host::detailOf(machine_, "reading the activity log",
                                                     state.logPath, host::MachineReason::yes));
            view_ = viewOf(parseLog(*text));
        }
        lookAtQueue(state);
        lookAtMarks(state);
        lookAtUnsent(state);
        giveReasons(state, bridge);
        if (hookLog)
            for (QueuedFax& fax : state.faxes)
                if (fax.kind == Kind::held && fax.logged)
                    fax.sender = heldSenderOf(*hookLog, fax.logged->name, fax.since);
        return state;
    }

    const std::string& faxFolder() const { return faxFolder_; }
    host::Machine& machine() { return machine_; }
    const host::OpenFileTable& files() const { return files_; }
    const LogView& view() const { return view_; }
    std::string full(std::string_view name) const { return dospath::join(faxFolder_, name); }

    // Why the fax may not go into the queue now; empty when it may.
    std::string cautionFor(const QueuedFax& fax) {
        if (taken(machine_, full(fax.queueName)))
            return "its queued name " + fax.queueName +
                   " is taken in the fax folder: resend it once the fax queued under that name "
                   "has gone out (or whatever else holds the name is moved away)";
        if (fax.kind == Kind::failed) {
            if (std::string sent = sentSince(fax); !sent.empty()) return sent;
            if (fax.logged) return {};
            return "the log has no line that kept a fax as " + fax.name +
                   ", so it may be no fax of this station: look at it, and should it go, "
                   "rename it by hand (mv " +
                   fax.name + " " + fax.queueName + ")";
        }
        if (fax.kind != Kind::notForwarded) return {};
        if (dospath::capitals(output::withExtension(fax.name, scratchExtension)) ==
            dospath::capitals(fax.name))
            return fax.name + " has the extension that tolvane-queue copies a fax under (" +
                   std::string(scratchExtension.substr(1)) +
                   "): copy it into the queue by hand (cp " + fax.name + " " + fax.queueName + ")";
        return waitingRecord(fax);
    }

  private:
    std::string currentFolder() {
        const char drive = machine_.currentDrive();
        std::string directory;
        machine_.currentDirectory(drive, directory);
        return std::string(1, drive) + ':' + directory;
    }

    std::vector<std::string> matches(std::string_view pattern) {
        std::vector<std::string> names = host::allMatches(machine_, full(pattern));
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return dospath::capitals(a) < dospath::capitals(b);
        });
        return names;
    }

    void lookAtQueue(QueueState& state) {
        for (const std::string& name : matches("*.REC")) {
            QueuedFax fax{Kind::held,
                          name,
                          dospath::capitals(name),
                          sizeOf(machine_, full(name)),
                          std::nullopt,
                          {},
                          {},
                          writtenAt(machine_, full(name)),
                          {}};
            if (auto it = view_.held.find(fax.queueName); it != view_.held.end())
                fax.logged = it->second;
            state.faxes.push_back(std::move(fax));
        }
    }

    // Every mark of a queued fax: NAME.BAD and NAME.B01 to NAME.B99.
    void lookAtMarks(QueueState& state) {
        for (const std::string& name : matches("*.B??")) {
            const std::string queueName = queueNameOf(name);
            if (output::markIndex(queueName, name) < 0) continue;
            QueuedFax fax{
                Kind::failed, name, queueName, sizeOf(machine_, full(name)), std::nullopt, {},
                {},           {},   {}};
            if (auto it = view_.kept.find(dospath::capitals(name)); it != view_.kept.end())
                fax.logged = it->second;
            fax.caution = cautionFor(fax);
            state.faxes.push_back(std::move(fax));
        }
    }

    // The faxes whose forwarding failed and that the log says nothing more
    // of, when their file is still in the fax folder.
    void lookAtUnsent(QueueState& state) {
        std::vector<QueuedFax> unsent;
        for (const auto& [key, entry] : view_.notSent) {
            if (!isPlainName(entry.name)) continue;
            const std::vector<std::string> found = host::allMatches(machine_, full(entry.name));
            if (found.empty()) continue;
            QueuedFax fax{Kind::notForwarded,
                          found.front(),
                          queueNameOf(found.front()),
                          sizeOf(machine_, full(found.front())),
                          entry,
                          {},
                          {},
                          {},
                          {}};
            fax.caution = cautionFor(fax);
            unsent.push_back(std::move(fax));
        }
        state.faxes.insert(state.faxes.end(), unsent.begin(), unsent.end());
    }

    // Each failed fax's reason, from the send bridge's LOG. The note on
    // a LOG that cannot be read only where a failed fax would have one.
    void giveReasons(QueueState& state, const hylafax::SendLog& bridge) {
        state.bridgeLog = bridge.path;
        const bool anyFailed =
            std::any_of(state.faxes.begin(), state.faxes.end(),
                        [](const QueuedFax& fax) { return fax.kind != Kind::held; });
        if (anyFailed) state.bridgeNote = bridge.note;
        if (!bridge.text) return;
        const std::vector<BridgeLine> lines = parseBridgeLog(*bridge.text);
        const hylafax::Place folder{faxFolder_, state.faxFolderHost};
        for (QueuedFax& fax : state.faxes) {
            if (fax.kind == Kind::held || !fax.logged) continue;
            const auto since = view_.clockBefore.find(fax.logged->line);
            fax.reason = reasonFor(lines, fax.logged->name, folder, *fax.logged,
                                   since == view_.clockBefore.end() ? "" : since->second);
        }
    }

    // A mark holds a fax that was not sent, but for one kept before a
    // sending of the same queued file: then it may be a copy of what went
    // out (put back by hand, and the mark kept), and only the operator can
    // tell.
    std::string sentSince(const QueuedFax& fax) const {
        const auto sent = view_.sent.find(fax.queueName);
        if (sent == view_.sent.end() || (fax.logged && sent->second.line < fax.logged->line))
            return {};
        return "the log says " + fax.queueName + " was sent at " + sent->second.time + " on " +
               sent->second.date + " (" + lineText(sent->second) + ") after " + fax.name +
               (fax.logged ? " was kept" : " was made") +
               ", so it may be a copy of what went out: look at it, and should it go again, "
               "rename it by hand (mv " +
               fax.name + " " + fax.queueName + ")";
    }

    // A new fax of the same name that tolvane has not yet taken: the file
    // is that fax now, and tolvane sends or holds it itself.
    std::string waitingRecord(const QueuedFax& fax) {
        if (recordPath_.empty() || !taken(machine_, recordPath_)) return {};
        std::string named;
        try {
            input::FieldReader record(machine_, files_, input::recordRole);
            record.openShared(recordPath_);
            named = dospath::withoutTrailingBlanks(input::readFaxRecord(record).faxName);
        } catch (const Failure&) {
            return "the fax record " + where(machine_, recordPath_) +
                   " is there and cannot be read, so it may name a new fax " + fax.name +
                   ": resend once tolvane has taken it";
        }
        if (dospath::capitals(named) != dospath::capitals(fax.name)) return {};
        return "the fax record " + where(machine_, recordPath_) + " names a new fax " + fax.name +
               " that tolvane has not taken yet: resend once it has";
    }

    host::Machine& machine_;
    host::OpenFileTable files_;
    run::Config config_;
    std::string startFolder_;
    std::string faxFolder_;
    std::string recordPath_;
    LogView view_;
};

// The mark goes back to its queued name: its bytes on the disk, then the
// new name, then the folder's entry of it.
void renameBack(Station& station, const QueuedFax& fax) {
    host::Machine& machine = station.machine();
    const std::string mark = station.full(fax.name);
    host::syncToDisk(machine, mark, "putting on the disk the failed fax");
    host::renameFile(machine, station.files(), mark, station.full(fax.queueName));
    host::syncToDisk(machine, station.faxFolder(), "putting on the disk the queue in");
}

// Copies the fax file byte for byte, with its access rights, under the
// scratch name; false when the disk took less than all of it.
bool copyBytes(host::Machine& machine, const std::string& from, const std::string& to) {
    constexpr std::string_view doing = "copying the fax into the queue as";
    host::Handle in = -1;
    if (machine.open(from, host::Access::read, host::Sharing::denyNone, in) != DosError::none)
        failure::raiseFailure(
            FailureKind::pathAccess,
            host::detailOf(machine, "reading the fax", from, host::MachineReason::yes));
    host::Handle out = -1;
    if (machine.createCopy(to, from, out) != DosError::none) {
        failure::Detail detail = host::detailOf(machine, doing, to, host::MachineReason::yes);
        machine.close(in);
        failure::raiseFailure(FailureKind::pathAccess, std::move(detail));
    }
    std::array<char, 4096> block{};
    bool whole = true;
    for (;;) {
        std::size_t count = 0;
        if (machine.read(in, block, count) != DosError::none) {
            failure::Detail detail =
                host::detailOf(machine, "reading the fax", from, host::MachineReason::yes);
            machine.close(out);
            machine.close(in);
            failure::raiseFailure(FailureKind::deviceIO, std::move(detail));
        }
        if (count == 0) break;
        std::size_t written = 0;
        if (machine.write(out, std::span<const char>(block.data(), count), written) !=
                DosError::none ||
            written < count) {
            whole = false;
            break;
        }
    }
    machine.close(in);
    if (machine.close(out) != DosError::none) whole = false;
    return whole;
}

// The fax file stays; a copy of it goes into the queue whole or not at
// all: made under the scratch name, checked against the fax, on the disk,
// then given its queued name, and the folder's entry of it on the disk.
void copyIn(Station& station, const QueuedFax& fax) {
    host::Machine& machine = station.machine();
    const std::string from = station.full(fax.name);
    const std::string scratch = station.full(output::withExtension(fax.name, scratchExtension));
    try {
        const bool written = copyBytes(machine, from, scratch);
        if (!written || host::compareCopy(machine, from, scratch) != host::Copy::whole) {
            failure::Detail detail = host::detailOf(machine, "copying the fax into the queue as",
                                                    scratch, host::MachineReason::no);
            detail.reason = "the copy is not the whole fax (is the disk full?)";
            failure::raiseFailure(FailureKind::diskFull, std::move(detail));
        }
        host::syncToDisk(machine, scratch, "putting on the disk the copy of the fax");
        host::renameFile(machine, station.files(), scratch, station.full(fax.queueName));
    } catch (...) {
        machine.remove(scratch);
        throw;
    }
    host::syncToDisk(machine, station.faxFolder(), "putting on the disk the queue in");
}

// What a line that overtook a not-sent line says, in a few words.
std::string whatItSays(const LogEntry& by) {
    switch (by.event) {
    case LogEvent::held:
        return by.name + " held";
    case LogEvent::sent:
        return by.name + " sent at " + by.time + " on " + by.date;
    case LogEvent::keptAsMark:
        return by.name + " kept as " + by.mark;
    case LogEvent::received:
        break;
    }
    return by.name + " received again at " + by.time + " on " + by.date;
}

// Whether a name given by the operator stands for a file of this name:
// the name itself, its queued file, or (without an extension) its base.
bool standsFor(std::string_view wanted, std::string_view name) {
    return dospath::capitals(name) == wanted || queueNameOf(name) == wanted ||
           (wanted.find('.') == std::string_view::npos && baseOf(name) == wanted);
}

std::string notAFaxReason(Station& station, const QueueState& state, std::string_view name) {
    const std::string wanted = dospath::capitals(name);
    for (const QueuedFax& fax : state.faxes)
        if (fax.kind == Kind::held && standsFor(wanted, fax.name))
            return fax.name +
                   " is in the queue already, and is not a failed fax: the next dispatch sends it";
    for (const auto& [key, overtaken] : station.view().since) {
        if (!standsFor(wanted, key)) continue;
        return overtaken.notSent.name + " was not forwarded (" + lineText(overtaken.notSent) +
               "), but the log says more of it since (" + lineText(overtaken.by) + ": " +
               whatItSays(overtaken.by) + "), so it is no fax to send again";
    }
    if (taken(station.machine(), station.full(name)))
        return std::string(name) +
               " is in the fax folder, but it is neither a failed fax (NAME.BAD, NAME.B01 to "
               "NAME.B99) nor one the log says was NOT forwarded";
    return "no failed or not-forwarded fax " + std::string(name) + " in the fax folder " +
           where(station.machine(), station.faxFolder()) + ": tolvane-queue lists those there are";
}

// The one fax a name given by the operator stands for; a refusal when it
// stands for none or for several.
std::variant<const QueuedFax*, std::string> pick(Station& station, const QueueState& state,
                                                 std::string_view name) {
    if (!isPlainName(name))
        return std::string(name) +
               " is no plain DOS file name: give the name of a failed or not-forwarded fax as "
               "tolvane-queue lists it (FAX0001.BAD, FAX0004.FAX)";
    const std::string wanted = dospath::capitals(name);
    std::vector<const QueuedFax*> exact, loose;
    for (const QueuedFax& fax : state.faxes) {
        if (fax.kind == Kind::held) continue;
        if (dospath::capitals(fax.name) == wanted)
            exact.push_back(&fax);
        else if (standsFor(wanted, fax.name))
            loose.push_back(&fax);
    }
    const std::vector<const QueuedFax*>& found = exact.empty() ? loose : exact;
    if (found.size() == 1) return found.front();
    if (found.empty()) return notAFaxReason(station, state, name);
    std::string names;
    for (const QueuedFax* fax : found)
        names += (names.empty() ? "" : ", ") + fax->name;
    return std::string(name) + " stands for more than one fax (" + names +
           "): give one of these names";
}

void resendOne(Station& station, const QueuedFax& fax, ResendReport& report) {
    // As things stand now, after any resend just before.
    const std::string caution = station.cautionFor(fax);
    if (!caution.empty()) {
        report.refused.push_back({fax.name, caution});
        return;
    }
    if (fax.kind == Kind::failed)
        renameBack(station, fax);
    else
        copyIn(station, fax);
    report.resent.push_back({fax.name, fax.queueName, fax.kind == Kind::notForwarded});
}

} // namespace

QueueState readQueue(host::Machine& machine, const hylafax::SendLog& bridge,
                     const std::optional<std::string>& hookLog) {
    Station station(machine);
    return station.look(bridge, hookLog);
}

std::string heldSenderOf(std::string_view hookLog, std::string_view faxName,
                         const std::optional<host::DateTime>& since) {
    // MM-DD-YYYY against the queued file's day, as YYYYMMDD numbers.
    const auto dayNumber = [](const std::string& date) {
        return std::stoi(date.substr(6, 4)) * 10000 + std::stoi(date.substr(0, 2)) * 100 +
               std::stoi(date.substr(3, 2));
    };
    const int latest = since ? since->year * 10000 + since->month * 100 + since->day : 99999999;
    std::string sender;
    for (const hylafax::LoggedHandOver& handed : hylafax::heldHandOvers(hookLog))
        if (dospath::capitals(handed.faxName) == dospath::capitals(faxName) &&
            dayNumber(handed.date) <= latest)
            sender = handed.sender;
    return sender;
}

constexpr std::string_view brokenOff =
    "broken off while waiting for the run that holds the station";

ResendReport resend(host::Machine& machine, std::string_view name) {
    Station station(machine);
    ResendReport report;
    if (!station.lock()) {
        report.refused.push_back({std::string(name), std::string(brokenOff)});
        return report;
    }
    const QueueState state = station.look();
    const auto picked = pick(station, state, name);
    if (const auto* reason = std::get_if<std::string>(&picked))
        report.refused.push_back({std::string(name), *reason});
    else
        resendOne(station, *std::get<const QueuedFax*>(picked), report);
    return report;
}

ResendReport resendAll(host::Machine& machine) {
    Station station(machine);
    ResendReport report;
    if (!station.lock()) {
        report.refused.push_back({"--all-failed", std::string(brokenOff)});
        return report;
    }
    const QueueState state = station.look();
    for (const QueuedFax& fax : state.faxes)
        if (fax.kind != Kind::held) resendOne(station, fax, report);
    return report;
}

} // namespace tolvane::queue
