#include "check/station_check.h"

#include "failure/failure.h"
#include "host/dos_path.h"
#include "host/open_file_table.h"
#include "host/services.h"
#include "host/whole_file.h"
#include "input/fax_record.h"
#include "input/field_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvane::check {

namespace {

namespace dospath = host::dospath;
using failure::Failure;
using failure::FailureKind;

constexpr const char* configName = "TOLVANE.CFG";
constexpr int configValues = 10;
// Only this many fields of the sender list are ever read.
constexpr int listReach = 500;
// Looking for the fax program's record under another name costs little
// however big the folder is: the station's own kinds of file are passed
// over unread (faxes, the queue, the scripts, the lock, the fax line's
// files), this many other files are looked at, files of more bytes than
// this are not read past their first block, and this many records found
// are named.
constexpr std::array<std::string_view, 8> stationExtensions = {".FAX", ".TIF", ".REC", ".BAD",
                                                               ".BAT", ".LCK", ".TRN", ".SNT"};
constexpr std::size_t candidatesAtMost = 50;
constexpr std::size_t recordBytesAtMost = 4095;
constexpr std::size_t misnamedAtMost = 3;

// What each value of TOLVANE.CFG is, by position (1-based).
constexpr std::array<const char*, configValues> valueNames = {
    "not used",   "not used", "fax record", "sender list", "activity log",
    "forward to", "not used", "fax folder", "hold time",   "hold mode"};

std::string quoted(std::string_view text) {
    return '"' + std::string(text) + '"';
}

// The line (1-based) on which a field that begins at `offset` stands, as an
// editor counts lines: CR LF, CR alone and LF alone each end one. Blanks and
// the line feeds that the field reader drops come before the field's text.
int lineAt(std::string_view bytes, std::uint64_t offset) {
    std::size_t at = std::min<std::size_t>(offset, bytes.size());
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\n'))
        ++at;
    int line = 1;
    for (std::size_t i = 0; i < at; ++i) {
        if (bytes[i] == '\n' ||
            (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
    }
    return line;
}

// Whether some line ends in a line feed alone, which the field reader does
// not take for a line end.
bool hasBareLineFeeds(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1A') return false; // nothing after the mark is read
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
    }
    return false;
}

constexpr const char* convertHint =
    "convert it to CR LF line ends (unix2dos FILE, or sed -i 's/\\r*$/\\r/' FILE)";

class Checker {
  public:
    explicit Checker(host::Machine& machine) : machine_(machine) {}

    Report run() {
        startFolder_ = currentFolder();
        if (readConfig()) {
            checkConfig();
            // Back to the start-up folder, wherever the checks went.
            machine_.changeDirectory(startFolder_);
        }
        checkInterpreter();
        return std::move(report_);
    }

  private:
    void fails(std::string text) { report_.findings.push_back({true, std::move(text)}); }
    void warns(std::string text) { report_.findings.push_back({false, std::move(text)}); }

    std::string currentFolder() {
        const char drive = machine_.currentDrive();
        std::string directory;
        machine_.currentDirectory(drive, directory);
        return std::string(1, drive) + ':' + directory;
    }

    std::string where(const std::string& full) {
        const std::string host = machine_.hostPath(full);
        return host.empty() || host == full ? full : full + " (" + host + ")";
    }

    // The entry a full path names, with its attributes; nullopt when the
    // folder holds none; `folderFound` false when the folder is missing.
    std::optional<host::DirectoryEntry> entryOf(const std::string& full, bool& folderFound) {
        std::vector<host::DirectoryEntry> entries;
        const host::DosError error = machine_.listEntries(full, entries);
        folderFound = error == host::DosError::none;
        if (!folderFound || entries.empty()) return std::nullopt;
        return entries.front();
    }

    // What to do about a value whose path the rules or the drives refuse.
    std::string pathAdvice(FailureKind kind, const std::string& text, std::string_view otherwise) {
        const bool named = text.size() >= 2 && text[1] == ':';
        const char drive = named ? dospath::upper(text[0]) : machine_.currentDrive();
        if (kind == FailureKind::deviceUnavailable || !machine_.driveExists(drive))
            return std::string("add the drive to DOSDRIVES (") + drive +
                   "=HOSTDIR, pairs separated by ;) or use a drive it has";
        if (kind == FailureKind::badFileName)
            return "shorten each name to at most 8 characters, a dot and at most 3 more, "
                   "with none of \" + , ; < = > [ ] |";
        return std::string(otherwise);
    }

    // The path rules applied to a value that names one file, as the run's
    // opens apply them.
    std::optional<std::string> resolved(int position, const std::string& text) {
        try {
            return host::resolveFilePath(machine_, text,
                                         std::string("resolving the ") + valueNames[position - 1]);
        } catch (const Failure& failed) {
            fails("value " + std::to_string(position) + " (" + valueNames[position - 1] + ") " +
                  quoted(text) + ": " + failure::describe(failed.kind, failed.detail) + ": " +
                  pathAdvice(failed.kind, text,
                             "give a full DOS path, such as C:\\FAX\\NAME.EXT, on a drive of "
                             "DOSDRIVES"));
            return std::nullopt;
        }
    }

    bool readConfig() {
        input::FieldReader reader(machine_, files_, "the configuration");
        try {
            reader.openPlain(configName);
        } catch (const Failure& failed) {
            fails(failure::describe(failed.kind, failed.detail) +
                  ": run tolvane-check (and tolvane) in the start-up folder, where TOLVANE.CFG is");
            return false;
        }
        const std::string full = reader.fullPath();
        report_.values.push_back("TOLVANE.CFG: " + where(full));
        const std::string bytes = host::readWholeFile(machine_, full).value_or("");
        if (hasBareLineFeeds(bytes))
            fails("TOLVANE.CFG has lines ended by LF alone, which run together into one value: " +
                  std::string(convertHint));
        for (int position = 1; position <= configValues; ++position) {
            const std::uint64_t offset = reader.offset();
            try {
                values_.push_back(reader.readField());
            } catch (const Failure& failed) {
                if (failed.kind != FailureKind::inputPastEnd) {
                    fails(failure::describe(failed.kind, failed.detail));
                    return false;
                }
                fails("TOLVANE.CFG holds only " + std::to_string(values_.size()) +
                      (values_.size() == 1 ? " value" : " values") +
                      " where tolvane reads ten: give all ten, one a line (an empty line is "
                      "an empty value)");
                return false;
            }
            lines_.push_back(lineAt(bytes, offset));
        }
        return true;
    }

    void show(int position, const std::string& what) {
        std::string line = "  line " + std::to_string(lines_[position - 1]) + ", value " +
                           std::to_string(position) + " (" + valueNames[position - 1] +
                           "): " + quoted(values_[position - 1]);
        if (!what.empty()) line += " = " + what;
        report_.values.push_back(std::move(line));
    }

    void checkConfig() {
        show(1, "");
        show(2, "");
        const std::optional<std::string> record = checkRecord();
        checkSenderList();
        const std::optional<std::string> log = resolved(5, values_[4]);
        show(5, log ? where(*log) : "");
        show(6, values_[5].empty() ? "no number: forwarded faxes go nowhere" : "");
        if (values_[5].empty())
            fails("value 6 (forward to) is empty: give the fax number to forward to");
        show(7, "");
        const bool inFaxFolder = checkFaxFolder();
        checkHoldTime();
        checkHoldMode();
        // The log and the record, as the run sees them from the fax folder.
        if (log) checkLog(*log, inFaxFolder);
        if (record && inFaxFolder) checkRecordFromFaxFolder(*record);
    }

    std::optional<std::string> checkRecord() {
        const std::optional<std::string> full = resolved(3, values_[2]);
        if (!full) {
            show(3, "");
            return std::nullopt;
        }
        std::string what = where(*full);
        bool folderFound = false;
        const auto entry = entryOf(*full, folderFound);
        if (!folderFound) {
            fails("the fax record's folder " + where(std::string(dospath::directoryOf(*full))) +
                  " does not exist, so no record is ever found: correct value 3 or make the "
                  "folder the fax program writes its record in");
        } else if (!entry) {
            what += ", no record waiting";
            lookForMisnamedRecord(*full);
        } else if (entry->directory) {
            fails("the fax record " + where(*full) + " is a folder: give the record's file name");
        } else if (entry->hidden || entry->system) {
            fails("the fax record " + where(*full) + " counts as " +
                  (entry->hidden ? "hidden" : "system") +
                  " (an execute bit for group or others is set), so tolvane never sees it: "
                  "chmod go-x it, and make the fax program write it without those bits");
        } else {
            what += ", a record is waiting";
        }
        show(3, what);
        return full;
    }

    // A record under another name in the record's folder: the fax program
    // writes it there, tolvane never reads it, so it stays after the first
    // fax.
    void lookForMisnamedRecord(const std::string& full) {
        const std::string folder(dospath::directoryOf(full));
        std::vector<host::DirectoryEntry> entries;
        if (machine_.listEntries(dospath::join(folder, "*.*"), entries) != host::DosError::none)
            return;
        std::size_t looked = 0;
        std::size_t found = 0;
        for (const host::DirectoryEntry& entry : entries) {
            if (entry.directory || entry.hidden || entry.system) continue;
            const std::string name = dospath::capitals(entry.name);
            if (std::any_of(
                    stationExtensions.begin(), stationExtensions.end(),
                    [&name](std::string_view extension) { return name.ends_with(extension); }))
                continue;
            if (++looked > candidatesAtMost) return;
            const std::string other = dospath::join(folder, entry.name);
            const std::optional<std::string> faxName = recordedFaxName(other);
            if (!faxName) continue;
            fails("no record at " + where(full) + ", but " + where(other) +
                  " looks like the fax program's record (fax " + *faxName +
                  "): correct value 3 if that is where the fax program writes it");
            if (++found == misnamedAtMost) return;
        }
    }

    // The fax a small file names when it has the layout of the fax
    // program's record ("BGFAX,1,RX ...") and reads as the run reads a
    // record; nullopt for any other file.
    std::optional<std::string> recordedFaxName(const std::string& full) {
        const std::optional<std::string> bytes =
            host::readWholeFile(machine_, full, recordBytesAtMost);
        constexpr std::string_view program = "BGFAX,";
        if (!bytes || !bytes->starts_with(program)) return std::nullopt;
        const std::size_t comma = bytes->find(',', program.size());
        if (comma == std::string::npos || bytes->compare(comma + 1, 3, "RX ") != 0)
            return std::nullopt;
        input::FieldReader reader(machine_, files_, "the fax record");
        try {
            reader.openShared(full);
            const std::string name(
                dospath::withoutTrailingBlanks(input::readFaxRecord(reader).faxName));
            if (name.empty()) return std::nullopt;
            return name;
        } catch (const Failure&) {
            return std::nullopt;
        }
    }

    void checkSenderList() {
        const std::optional<std::string> full = resolved(4, values_[3]);
        if (!full) {
            show(4, "");
            return;
        }
        input::FieldReader reader(machine_, files_, "the sender list");
        try {
            reader.openPlain(*full);
        } catch (const Failure& failed) {
            show(4, where(*full));
            fails(failure::describe(failed.kind, failed.detail) +
                  ": correct value 4 or put the sender list there");
            return;
        }
        bool folderFound = false;
        if (const auto entry = entryOf(*full, folderFound);
            entry && (entry->hidden || entry->system))
            warns("the sender list " + where(*full) + " counts as " +
                  (entry->hidden ? "hidden" : "system") +
                  " (an execute bit for group or others is set): chmod go-x it");
        const std::string bytes = host::readWholeFile(machine_, *full).value_or("");
        if (hasBareLineFeeds(bytes))
            fails("the sender list has lines ended by LF alone, which run together into one "
                  "entry: " +
                  std::string(convertHint));
        // Read as the screening reads it: at most 500 fields, "EOF" ends it.
        int entries = 0;
        bool ended = false;
        try {
            for (; entries < listReach; ++entries) {
                if (reader.nextField() == "EOF") {
                    ended = true;
                    break;
                }
            }
        } catch (const Failure& failed) {
            if (failed.kind != FailureKind::inputPastEnd) {
                fails(failure::describe(failed.kind, failed.detail));
                show(4, where(*full));
                return;
            }
            fails("the sender list " + where(*full) +
                  " ends without a line EOF, so every fax from a sender not on it fails the run: "
                  "end the list with a line EOF");
        }
        std::string what =
            where(*full) + ", " + std::to_string(entries) + (entries == 1 ? " entry" : " entries");
        if (ended) {
            what += " before EOF";
        } else if (entries == listReach) {
            bool more = true;
            try {
                reader.nextField();
            } catch (const Failure&) {
                more = false;
            }
            fails(std::string("the sender list has no EOF among its first 500 entries") +
                  (more ? ", and the entries after the 500th are never read" : "") +
                  ": keep the list to 499 entries and a line EOF");
        }
        show(4, what);
    }

    bool checkFaxFolder() {
        const std::string& text = values_[7];
        try {
            host::changeDirectory(machine_, text);
        } catch (const Failure& failed) {
            show(8, "");
            fails(
                failure::describe(failed.kind, failed.detail) + ": " +
                pathAdvice(failed.kind, text, "correct value 8 or make the fax program's folder"));
            return false;
        }
        faxFolder_ = currentFolder();
        show(8, where(faxFolder_));
        if (faxFolder_.size() > 3) {
            bool parentFound = false;
            const auto entry = entryOf(faxFolder_, parentFound);
            if (entry && entry->readOnly)
                fails("the fax folder " + where(faxFolder_) +
                      " is read-only (the owner's write bit is clear), so SEND.BAT cannot be "
                      "written there: chmod u+w it");
        }
        if (!machine_.findProgram("BGFAX"))
            fails("no BGFAX (.COM, .EXE or .BAT) in the fax folder or on PATH, so no fax is "
                  "ever sent: put the fax program (or the bgfax stand-in) there or on PATH");
        checkQueue();
        return true;
    }

    void checkQueue() {
        std::vector<host::DirectoryEntry> entries;
        machine_.listEntries(dospath::join(faxFolder_, "*.REC"), entries);
        for (const host::DirectoryEntry& entry : entries) {
            const std::string full = dospath::join(faxFolder_, entry.name);
            if (entry.directory) continue;
            if (entry.hidden || entry.system)
                fails("the queued fax " + where(full) + " counts as " +
                      (entry.hidden ? "hidden" : "system") +
                      " (an execute bit for group or others is set), so it is never sent: "
                      "chmod go-x it");
            else if (entry.readOnly)
                fails("the queued fax " + where(full) +
                      " is read-only, so it is sent but cannot be deleted, the run fails and "
                      "the next one sends it again: chmod u+w it");
        }
        machine_.listEntries(dospath::join(faxFolder_, "*.BAD"), entries);
        for (const host::DirectoryEntry& entry : entries) {
            if (entry.directory || entry.hidden || entry.system) continue;
            warns("the sending of " + where(dospath::join(faxFolder_, entry.name)) +
                  " failed: look into the fax line, then rename it to .REC (mv NAME.BAD "
                  "NAME.REC) and the next dispatch sends it again");
        }
    }

    void checkHoldTime() {
        const std::string& text = values_[8];
        const auto digits = [&text](std::size_t at, char highest, char second) {
            return text[at] >= '0' && text[at] <= highest && text[at + 1] >= '0' &&
                   text[at + 1] <= '9' && (text[at] < highest || text[at + 1] <= second);
        };
        const bool wellFormed = text.size() == 8 && text[2] == ':' && text[5] == ':' &&
                                digits(0, '2', '3') && digits(3, '5', '9') && digits(6, '5', '9');
        if (!wellFormed) {
            show(9, "");
            fails("value 9 (hold time) " + quoted(text) +
                  " is not HH:MM:SS with two digits each; it is compared as text with the "
                  "clock's HH:MM:SS: write it with two digits each (07:00:00, not 7:00:00)");
            return;
        }
        show(9, "held from midnight until " + text + " (compared as text)");
    }

    void checkHoldMode() {
        const std::string& mode = values_[9];
        if (mode == "Y" || mode == "y") {
            show(10, "new faxes are held until the hold time");
        } else if (mode == "N" || mode == "n") {
            show(10, "new faxes are forwarded at once");
        } else {
            show(10, "");
            fails("value 10 (hold mode) " + quoted(mode) +
                  " is neither Y nor N (tolvane forwards at once on anything but Y): write Y "
                  "or N");
        }
    }

    // The log: the line of a screened-out fax goes to it from the start-up
    // folder, every other line from the fax folder.
    void checkLog(const std::string& fromStart, bool inFaxFolder) {
        std::vector<std::string> places{fromStart};
        if (inFaxFolder) {
            try {
                const std::string fromFax = host::resolvePath(machine_, values_[4]);
                if (fromFax != fromStart) {
                    warns("value 5 (activity log) " + quoted(values_[4]) +
                          " is relative: screened-out faxes are logged in " + where(fromStart) +
                          ", all others in " + where(fromFax) + ": give a full path");
                    places.push_back(fromFax);
                }
            } catch (const Failure&) {
                // Already said when it was resolved from the start-up folder.
            }
        }
        for (const std::string& full : places) {
            bool folderFound = false;
            const auto entry = entryOf(full, folderFound);
            if (!folderFound)
                fails("the activity log's folder " +
                      where(std::string(dospath::directoryOf(full))) +
                      " does not exist: correct value 5 or make the folder");
            else if (entry && entry->directory)
                fails("the activity log " + where(full) + " is a folder: give a file name");
            else if (entry && entry->readOnly)
                fails("the activity log " + where(full) +
                      " is read-only (the owner's write bit is clear), so no run can log: "
                      "chmod u+w it");
        }
    }

    // A forwarded or held fax's record is deleted from the fax folder.
    void checkRecordFromFaxFolder(const std::string& fromStart) {
        try {
            const std::string fromFax = host::resolvePath(machine_, values_[2]);
            if (fromFax != fromStart)
                fails("value 3 (fax record) " + quoted(values_[2]) +
                      " is relative: it is found in " + where(fromStart) + " but deleted from " +
                      where(fromFax) + ", so a forwarded fax fails the run: give a full path");
        } catch (const Failure&) {
        }
    }

    void checkInterpreter() {
        bool named = false;
        const std::string program = host::interpreter(machine_, named);
        if (machine_.canStart(program)) return;
        if (named)
            fails("COMSPEC=" + program +
                  " names nothing that can be started, so no script runs: point COMSPEC at "
                  "tolvane-command");
        else
            fails("COMSPEC is not set and " + program +
                  " does not exist, so no script runs: set COMSPEC to tolvane-command");
    }

    host::Machine& machine_;
    host::OpenFileTable files_;
    Report report_;
    std::string startFolder_;
    std::string faxFolder_;
    std::vector<std::string> values_;
    std::vector<int> lines_;
};

} // namespace

bool Report::runWouldWork() const {
    return std::none_of(findings.begin(), findings.end(),
                        [](const Finding& finding) { return finding.fails; });
}

Report checkStation(host::Machine& machine) {
    return Checker(machine).run();
}

std::string formatReport(const Report& report) {
    std::string text;
    // Values and names may hold bytes a terminal would obey: shown as "?".
    for (const std::string& line : report.values)
        text += host::dospath::printable(line) + '\n';
    std::size_t problems = 0;
    for (const Finding& finding : report.findings) {
        text += (finding.fails ? "problem: " : "warning: ") +
                host::dospath::printable(finding.text) + '\n';
        if (finding.fails) ++problems;
    }
    if (problems == 0)
        text += "no problems: a run would work\n";
    else
        text += std::to_string(problems) + (problems == 1 ? " problem" : " problems") +
                ": a run would fail\n";
    return text;
}

} // namespace tolvane::check
