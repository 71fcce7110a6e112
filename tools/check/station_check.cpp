/*
 * Judges whether a station's configuration would carry a run, by reading its files and asking the
 * machine about its paths. When the hook's settings are given, they are read and applied first,
 * since they set the environment and folder that the checks then look at. A Checker reads the ten
 * values and tests them in an order that moves the machine from the start-up folder into the fax
 * folder and back. Its steps share the values and folders found so far and add to one Report, in
 * which a single failing finding is enough to spoil the run.
 */
#include "check/station_check.h"

#include "failure/failure.h"
#include "host/decimal.h"
#include "host/dos_path.h"
#include "host/host_process.h"
#include "host/open_file_table.h"
#include "host/path_resolution.h"
#include "host/run_command.h"
#include "host/whole_file.h"
#include "hylafax/caller.h"
#include "hylafax/hook_keys.h"
#include "hylafax/settings.h"
#include "input/fax_record.h"
#include "input/field_reader.h"
#include "input/station.h"
#include "output/scripts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace tolvane::check {

namespace {

namespace dospath = host::dospath;
using failure::Failure;
using failure::FailureKind;
using input::ConfigValue;
// Looking for the fax program's record under another name costs little
// however big the folder is: the station's own kinds of file are passed
// over unread (faxes, the queue and its marks, the scripts, the lock, the
// fax line's files), this many other files are looked at, files of more
// bytes than this are not read past their first block, and this many
// records found are named.
constexpr std::array<std::string_view, 7> stationExtensions = {".FAX", ".TIF", ".REC", ".BAT",
                                                               ".LCK", ".TRN", ".SNT"};
constexpr std::size_t candidatesAtMost = 50;
constexpr std::size_t recordBytesAtMost = 4095;
constexpr std::size_t misnamedAtMost = 3;

// Whether a name (in capitals) is a mark that a queued fax is kept as,
// NAME.BAD or NAME.B01 to NAME.B99.
bool isMark(std::string_view name) {
    // The name is tested against the queued fax it would stand for: NAME.B01 becomes NAME.REC, and
    // a negative index means that the name is no mark of that fax.
    return output::markIndex(output::withExtension(name, ".REC"), name) >= 0;
}

std::string quoted(std::string_view text) {
    return '"' + std::string(text) + '"';
}

// "value 3", and "value 3 (fax record)" with what it is.
std::string numbered(ConfigValue value) {
    return "value " + std::to_string(input::positionOf(value));
}

std::string named(ConfigValue value) {
    return numbered(value) + " (" + input::ruleOf(value).name + ")";
}

std::string letter(char capital) {
    return std::string(1, capital);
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
        // A CR followed by LF is not counted itself, so that the pair adds one line, at its LF,
        // and not two.
        if (bytes[i] == '\n' ||
            (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
    }
    return line;
}

// Whether some line ends in a line feed alone, which the field reader does
// not take for a line end.
bool hasBareLineFeeds(std::string_view bytes) {
    // An LF as the first byte counts as bare, as no CR can stand before it. In "A", CR, LF, "B",
    // LF the first LF passes and the second, which follows the B, gives true.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1A') return false; // nothing after the mark is read
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
    }
    return false;
}

constexpr const char* bridgeVariable = "BGFAX_HYLAFAX";
// The folder the stand-in fax line is installed in (lib/tolvane/stand-ins):
// a BGFAX in it sends nothing.
constexpr std::string_view standInFolder = "stand-ins";

// Whether a host path lies in a folder named `folder`, at any depth.
bool liesIn(std::string_view hostPath, std::string_view folder) {
    std::size_t start = 0;
    for (std::size_t slash = hostPath.find('/'); slash != std::string_view::npos;
         slash = hostPath.find('/', start)) {
        if (hostPath.substr(start, slash - start) == folder) return true;
        start = slash + 1;
    }
    return false;
}

// The sed form takes away whatever CRs end a line and puts one back, so lines that already end in
// CR LF come out unchanged in a mixed file.
constexpr const char* convertHint =
    "convert it to CR LF line ends (unix2dos FILE, or sed -i 's/\\r*$/\\r/' FILE)";

// One check of one station. The steps hand their results on through the members and through the
// machine's current folder, so their order in run() and checkConfig() is part of how they work.
// run() moves the report out at its end and is therefore good for one call.
class Checker {
  public:
    Checker(host::Machine& machine, const HookSettings* hook) : machine_(machine), hook_(hook) {}

    Report run() {
        // Taken before checkFaxFolder moves the machine, so that run() can put it back afterwards.
        startFolder_ = currentFolder();
        if (hook_) checkHookSettings();
        if (readConfig()) {
            checkConfig();
            // bgfax_ is set only when the fax folder could be entered and a BGFAX was found from
            // there; both failures have had their own finding by now. checkBgfax also reads hook_
            // without testing it, so the test here must stay.
            if (hook_ && bgfax_) checkBgfax(*bgfax_);
            // Back to the start-up folder, wherever the checks went.
            machine_.changeDirectory(startFolder_);
        }
        // This does not depend on the ten values, so it runs even when the configuration could not
        // be read, and one report tells of both.
        checkInterpreter();
        return std::move(report_);
    }

  private:
    // The flag is what Report::runWouldWork looks at: a finding added here turns main's exit code
    // to 1, while one added by warns leaves it alone.
    void fails(std::string text) { report_.findings.push_back({true, std::move(text)}); }
    void warns(std::string text) { report_.findings.push_back({false, std::move(text)}); }

    std::string currentFolder() {
        const char drive = machine_.currentDrive();
        std::string directory;
        machine_.currentDirectory(drive, directory);
        return std::string(1, drive) + ':' + directory;
    }

    // The host's path is added in parentheses because the advice in the findings (chmod, mv) is
    // carried out on the host. It is left off when the machine has none to give or when it would
    // repeat the same text.
    std::string where(const std::string& full) {
        const std::string host = machine_.hostPath(full);
        return host.empty() || host == full ? full : full + " (" + host + ")";
    }

    // The entry a full path names, with its attributes; nullopt when the
    // folder holds none; `folderFound` false when the folder is missing.
    std::optional<host::DirectoryEntry> entryOf(const std::string& full, bool& folderFound) {
        // The full path serves as the search pattern, so the first entry is the one of that name.
        // An error is taken as a missing folder; an empty list without an error means that the
        // folder is there and the name is not.
        std::vector<host::DirectoryEntry> entries;
        const host::DosError error = machine_.listEntries(full, entries);
        folderFound = error == host::DosError::none;
        if (!folderFound || entries.empty()) return std::nullopt;
        return entries.front();
    }

    // What to do about a value whose path the rules or the drives refuse.
    std::string pathAdvice(FailureKind kind, const std::string& text, std::string_view otherwise) {
        // The drive in question is the one the text begins with, as in D:\FAX, or else the current
        // one. It is looked at before the form of the name, so a value that is wrong in both ways
        // is first told about its drive.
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
    std::optional<std::string> resolved(ConfigValue value) {
        // A refused path becomes a finding here instead of an exception, so that one bad value
        // does not keep the others from being checked. Callers that get nullopt need not report it
        // again.
        const std::string& text = valueOf(value);
        try {
            return host::resolveFilePath(machine_, text,
                                         std::string("resolving the ") + input::ruleOf(value).name);
        } catch (const Failure& failed) {
            fails(named(value) + " " + quoted(text) + ": " +
                  failure::describe(failed.kind, failed.detail) + ": " +
                  pathAdvice(failed.kind, text,
                             "give a full DOS path, such as C:\\FAX\\NAME.EXT, on a drive of "
                             "DOSDRIVES"));
            return std::nullopt;
        }
    }

    // Returns true only when all ten values were read. The checks that follow look values up by
    // position without testing how many there are, so run() must skip them on false.
    bool readConfig() {
        const std::string config = input::configFileName;
        input::FieldReader reader(machine_, files_, input::configRole);
        try {
            reader.openPlain(config);
        } catch (const Failure& failed) {
            fails(failure::describe(failed.kind, failed.detail) +
                  ": run tolvane-check (and tolvane) in the start-up folder, where " + config +
                  " is");
            return false;
        }
        const std::string full = reader.fullPath();
        report_.values.push_back(config + ": " + where(full));
        const std::string bytes = host::readWholeFile(machine_, full).value_or("");
        // Reading goes on after this finding. A file of such lines can therefore also be reported
        // as holding too few values, which is the same trouble seen from the other side.
        if (hasBareLineFeeds(bytes))
            fails(config + " has lines ended by LF alone, which run together into one value: " +
                  std::string(convertHint));
        // Read one by one, as many as the run reads, to tell the line of each.
        for (int read = 0; read < input::configValueCount; ++read) {
            // Taken before the read, since afterwards the reader stands behind the field and
            // lineAt would count from the wrong place.
            const std::uint64_t offset = reader.offset();
            try {
                values_.push_back(reader.readField());
            } catch (const Failure& failed) {
                // Running out of input means too few lines and gets advice of its own below; any
                // other failure is told in its own words. Both end the reading.
                if (failed.kind != FailureKind::inputPastEnd) {
                    fails(failure::describe(failed.kind, failed.detail));
                    return false;
                }
                fails(config + " holds only " + std::to_string(values_.size()) +
                      (values_.size() == 1 ? " value" : " values") +
                      " where tolvane reads ten: give all ten, one a line (an empty line is "
                      "an empty value)");
                return false;
            }
            // Added only after its value was read, so lines_ and values_ keep the same length and
            // one index serves both.
            lines_.push_back(lineAt(bytes, offset));
        }
        return true;
    }

    // A value as read, by its place in the file.
    const std::string& valueOf(ConfigValue value) const {
        // Positions count from 1 and the vector from 0, so value 3 is values_[2].
        return values_[static_cast<std::size_t>(input::positionOf(value) - 1)];
    }

    void show(ConfigValue value, const std::string& what) {
        const int line = lines_[static_cast<std::size_t>(input::positionOf(value) - 1)];
        std::string shown =
            "  line " + std::to_string(line) + ", " + named(value) + ": " + quoted(valueOf(value));
        if (!what.empty()) shown += " = " + what;
        report_.values.push_back(std::move(shown));
    }

    // The record, the sender list and the log are resolved while the machine is still in the
    // start-up folder. checkFaxFolder then moves it, and the last two checks resolve the log and
    // the record again from there to see whether they land elsewhere. Moving a call across
    // checkFaxFolder changes what a relative path means to it.
    void checkConfig() {
        show(ConfigValue::unused1, "");
        show(ConfigValue::unused2, "");
        const std::optional<std::string> record = checkRecord();
        checkSenderList();
        const std::optional<std::string> log = resolved(ConfigValue::activityLog);
        show(ConfigValue::activityLog, log ? where(*log) : "");
        const bool noNumber = valueOf(ConfigValue::forwardTo).empty();
        show(ConfigValue::forwardTo, noNumber ? "no number: forwarded faxes go nowhere" : "");
        if (noNumber)
            fails(named(ConfigValue::forwardTo) + " is empty: give the fax number to forward to");
        show(ConfigValue::unused7, "");
        const bool inFaxFolder = checkFaxFolder();
        checkHoldTime();
        checkHoldMode();
        // The log and the record, as the run sees them from the fax folder.
        if (log) checkLog(*log, inFaxFolder);
        if (record && inFaxFolder) checkRecordFromFaxFolder(*record);
    }

    // The path is returned whenever the value resolves, even after a finding about it, so that
    // checkRecordFromFaxFolder can still compare it. A record that is simply not there is the idle
    // state and no finding.
    std::optional<std::string> checkRecord() {
        const std::optional<std::string> full = resolved(ConfigValue::faxRecord);
        if (!full) {
            show(ConfigValue::faxRecord, "");
            return std::nullopt;
        }
        std::string what = where(*full);
        bool folderFound = false;
        const auto entry = entryOf(*full, folderFound);
        if (!folderFound) {
            fails("the fax record's folder " + where(std::string(dospath::directoryOf(*full))) +
                  " does not exist, so no record is ever found: correct " +
                  numbered(ConfigValue::faxRecord) +
                  " or make the folder the fax program writes its record in");
        } else if (!entry) {
            what += ", no record waiting";
            // Reached only when the folder is there and the configured name is not, so a waiting
            // record keeps the search from being made.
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
        show(ConfigValue::faxRecord, what);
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
            // Put into capitals because isMark and the extensions in stationExtensions are written
            // that way; a file named fax1.tif is then passed over like FAX1.TIF.
            const std::string name = dospath::capitals(entry.name);
            if (isMark(name) || std::any_of(stationExtensions.begin(), stationExtensions.end(),
                                            [&name](std::string_view extension) {
                                                return name.ends_with(extension);
                                            }))
                continue;
            // Only files that got past the name tests are counted, so a folder full of faxes does
            // not use up the limit. Fifty are looked at and the 51st ends the search without a
            // word, so the absence of a finding does not prove that no such record exists.
            if (++looked > candidatesAtMost) return;
            const std::string other = dospath::join(folder, entry.name);
            const std::optional<std::string> faxName = recordedFaxName(other);
            if (!faxName) continue;
            fails("no record at " + where(full) + ", but " + where(other) +
                  " looks like the fax program's record (fax " + *faxName + "): correct " +
                  numbered(ConfigValue::faxRecord) + " if that is where the fax program writes it");
            if (++found == misnamedAtMost) return;
        }
    }

    // The fax a small file names when it has the layout of the fax
    // program's record ("BGFAX,1,RX ...") and reads as the run reads a
    // record; nullopt for any other file.
    std::optional<std::string> recordedFaxName(const std::string& full) {
        const std::optional<std::string> bytes =
            host::readWholeFile(machine_, full, recordBytesAtMost);
        // The layout is tested on the bytes first, so that only a likely record is opened again
        // and read field by field.
        if (!bytes || !input::hasFaxRecordLayout(*bytes)) return std::nullopt;
        input::FieldReader reader(machine_, files_, input::recordRole);
        try {
            reader.openShared(full);
            const std::string name(
                dospath::withoutTrailingBlanks(input::readFaxRecord(reader).faxName));
            // A name made of blanks alone is empty by now, and a record that names no fax is not
            // worth pointing at.
            if (name.empty()) return std::nullopt;
            return name;
        } catch (const Failure&) {
            // Failing to read as a record is an ordinary answer here, as the file was only a
            // guess; a finding would blame a file that has nothing to do with the run.
            return std::nullopt;
        }
    }

    void checkSenderList() {
        // Every way out of this method calls show once, so the value is in the report whether or
        // not the list could be read. A new early return needs its own call.
        const std::optional<std::string> full = resolved(ConfigValue::senderList);
        if (!full) {
            show(ConfigValue::senderList, "");
            return;
        }
        input::FieldReader reader(machine_, files_, input::senderListRole);
        try {
            reader.openPlain(*full);
        } catch (const Failure& failed) {
            show(ConfigValue::senderList, where(*full));
            fails(failure::describe(failed.kind, failed.detail) + ": correct " +
                  numbered(ConfigValue::senderList) + " or put the sender list there");
            return;
        }
        // A warning and not a failure, because openPlain has just opened the list in spite of
        // these attributes.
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
        // Read as the screening reads it, each entry with the line it is on.
        const std::string end(input::senderListEnd);
        input::SenderListScan scan(reader);
        std::vector<std::pair<std::string, int>> entries;
        try {
            // The offset is taken before next() reads and again after each round, so inside the
            // loop it is where the entry in hand began, which is what lineAt needs.
            for (std::uint64_t offset = reader.offset(); const auto entry = scan.next();
                 offset = reader.offset())
                entries.emplace_back(std::string(*entry), lineAt(bytes, offset));
        } catch (const Failure& failed) {
            // Running past the end means that the closing line is lacking. The entries gathered
            // until then are kept, so they are still checked and counted below.
            if (failed.kind != FailureKind::inputPastEnd) {
                fails(failure::describe(failed.kind, failed.detail));
                show(ConfigValue::senderList, where(*full));
                return;
            }
            fails("the sender list " + where(*full) + " ends without a line " + end +
                  ", so every fax from a sender not on it fails the run: end the list with a "
                  "line " +
                  end);
        }
        checkEntries(entries);
        // After a list that ran out of input neither of the two cases below applies, and the value
        // is shown with its number of entries alone.
        const int count = scan.entries();
        std::string what =
            where(*full) + ", " + std::to_string(count) + (count == 1 ? " entry" : " entries");
        if (scan.endedAtEof()) {
            what += " before " + end;
        } else if (scan.stoppedAtReach()) {
            // The field after the last one read: an EOF there ends a full
            // list; anything else is never read.
            const std::uint64_t offset = reader.offset();
            // Stays empty when the file has nothing after the last entry read. The finding then
            // leaves out the part about entries that are never read, since there are none.
            std::optional<std::string> after;
            try {
                after = reader.readField();
            } catch (const Failure&) {
            }
            const std::string reach = std::to_string(input::senderListMaxEntries);
            if (after == end) {
                what += " before " + end + ", as many as tolvane reads";
            } else {
                fails("the sender list has no " + end + " among its first " + reach + " entries" +
                      (after ? ", and the entries after the " + reach +
                                   "th are never read (the first, " + quoted(*after) +
                                   ", on line " + std::to_string(lineAt(bytes, offset)) + ")"
                             : "") +
                      ": keep the list to " + std::to_string(input::senderListMaxEntries - 1) +
                      " entries and a line " + end);
            }
        }
        show(ConfigValue::senderList, what);
    }

    // Entries that never screen a fax out: longer than a fax record's
    // identifier, or the same as one before them (which the screening
    // meets first).
    void checkEntries(const std::vector<std::pair<std::string, int>>& entries) {
        std::map<std::string, int> firstLine;
        for (const auto& [entry, line] : entries) {
            const std::string at =
                "the sender list's entry " + quoted(entry) + " on line " + std::to_string(line);
            // An entry of exactly the record's width can still match and passes; one character
            // more draws the warning.
            if (entry.size() > input::senderIdWidth)
                warns(at + " is " + std::to_string(entry.size()) +
                      " characters long, and a fax record carries at most " +
                      std::to_string(input::senderIdWidth) +
                      " of a sender's identifier, so it never screens a fax out: shorten it to "
                      "the sender the faxes' log lines name");
            if (const auto [first, isNew] = firstLine.emplace(entry, line); !isNew)
                warns(at + " is the same as the one on line " + std::to_string(first->second) +
                      ", which the screening meets first: one of them is enough");
        }
    }

    // On success the machine is left in the fax folder, which the log and record checks rely on,
    // and run() moves it back. On failure faxFolder_ and bgfax_ stay empty, and the checks that
    // need them are passed over.
    bool checkFaxFolder() {
        const std::string& text = valueOf(ConfigValue::faxFolder);
        try {
            host::changeDirectory(machine_, text);
        } catch (const Failure& failed) {
            show(ConfigValue::faxFolder, "");
            fails(failure::describe(failed.kind, failed.detail) + ": " +
                  pathAdvice(failed.kind, text,
                             "correct " + numbered(ConfigValue::faxFolder) +
                                 " or make the fax program's folder"));
            return false;
        }
        // Read back from the machine and not taken from the value, so that a relative value
        // becomes a full path too.
        faxFolder_ = currentFolder();
        show(ConfigValue::faxFolder, where(faxFolder_));
        if (faxFolder_.size() > 3) {
            bool parentFound = false;
            const auto entry = entryOf(faxFolder_, parentFound);
            if (entry && entry->readOnly)
                fails("the fax folder " + where(faxFolder_) +
                      " is read-only (the owner's write bit is clear), so SEND.BAT cannot be "
                      "written there: chmod u+w it");
        }
        // Must come after the change of folder, since a script started in the fax folder finds a
        // BGFAX there as well as on PATH. From the start-up folder another one could be found, or
        // none.
        bgfax_ = machine_.findProgram("BGFAX");
        if (!bgfax_)
            fails("no BGFAX (.COM, .EXE or .BAT) in the fax folder or on PATH, so no fax is "
                  "ever sent: put the fax program (or the bgfax stand-in) there or on PATH");
        checkQueue();
        return true;
    }

    void checkQueue() {
        // The folder is gone through twice: first for faxes still to be sent, whose attributes can
        // keep them from being sent or deleted, then for the marks left by failed sendings.
        std::vector<host::DirectoryEntry> entries;
        machine_.listEntries(dospath::join(faxFolder_, "*.REC"), entries);
        for (const host::DirectoryEntry& entry : entries) {
            const std::string full = dospath::join(faxFolder_, entry.name);
            if (entry.directory) continue;
            // Tested before the read-only bit, because a fax that is never sent is not deleted
            // either; one with both attributes gets this finding alone.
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
        machine_.listEntries(dospath::join(faxFolder_, "*.B??"), entries);
        for (const host::DirectoryEntry& entry : entries) {
            if (entry.directory || entry.hidden || entry.system || !isMark(entry.name)) continue;
            // A mark has a dot, so find succeeds. For FAX1.B01 this is .B01, and the advice reads
            // mv NAME.B01 NAME.REC.
            const std::string extension = entry.name.substr(entry.name.find('.'));
            warns("the sending of " + where(dospath::join(faxFolder_, entry.name)) +
                  " failed: look into the fax line, then rename it to .REC (mv NAME" + extension +
                  " NAME.REC) and the next dispatch sends it again");
        }
    }

    void checkHoldTime() {
        const std::string& text = valueOf(ConfigValue::holdTime);
        // Two digits at `at`, at most `highest`.
        const auto digits = [&text](std::size_t at, int highest) {
            // substr throws when `at` lies beyond the text, so this may be called only once the
            // length is known to be 8.
            const std::optional<int> value = host::decimalValue<int>(text.substr(at, 2));
            return value && *value <= highest;
        };
        // The order of the tests matters: the length comes first and guards the indexing and the
        // digits after it. 7:00:00 has seven characters and stops there; 24:00:00 has the right
        // shape but fails as 24 is above 23. The form is strict because, compared as text, 7:00:00
        // comes after 13:05:09.
        const bool wellFormed = text.size() == 8 && text[2] == ':' && text[5] == ':' &&
                                digits(0, 23) && digits(3, 59) && digits(6, 59);
        if (!wellFormed) {
            show(ConfigValue::holdTime, "");
            fails(named(ConfigValue::holdTime) + " " + quoted(text) +
                  " is not HH:MM:SS with two digits each; it is compared as text with the "
                  "clock's HH:MM:SS: write it with two digits each (07:00:00, not 7:00:00)");
            return;
        }
        show(ConfigValue::holdTime, "held from midnight until " + text + " (compared as text)");
    }

    void checkHoldMode() {
        const std::string& mode = valueOf(ConfigValue::holdMode);
        if (input::holdModeHolds(mode)) {
            show(ConfigValue::holdMode, "new faxes are held until the hold time");
        } else if (input::holdModeIsNo(mode)) {
            show(ConfigValue::holdMode, "new faxes are forwarded at once");
        } else {
            // A run would carry on with such a value, but it counts as a problem all the same: a
            // mistyped yes would send out at once the faxes that were to be held.
            const std::string yes = letter(input::holdModeYes);
            const std::string no = letter(input::holdModeNo);
            show(ConfigValue::holdMode, "");
            fails(named(ConfigValue::holdMode) + " " + quoted(mode) + " is neither " + yes +
                  " nor " + no + " (tolvane forwards at once on anything but " + yes + "): write " +
                  yes + " or " + no);
        }
    }

    // The log: the line of a screened-out fax goes to it from the start-up
    // folder, every other line from the fax folder.
    void checkLog(const std::string& fromStart, bool inFaxFolder) {
        // Holds the log as seen from the start-up folder and, when it differs, as seen from the
        // fax folder. LOG.TXT with the folders C:\START and C:\FAX gives C:\START\LOG.TXT and
        // C:\FAX\LOG.TXT, and both are tested below. A full path gives one place, tested once.
        std::vector<std::string> places{fromStart};
        if (inFaxFolder) {
            try {
                const std::string& text = valueOf(ConfigValue::activityLog);
                const std::string fromFax = host::resolvePath(machine_, text);
                if (fromFax != fromStart) {
                    // Only a warning, as both files can be written and the lines are merely spread
                    // over two logs. For the record the same difference is a failure.
                    warns(named(ConfigValue::activityLog) + " " + quoted(text) +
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
            // A log that does not exist yet is no finding as long as its folder does.
            const auto entry = entryOf(full, folderFound);
            if (!folderFound)
                fails("the activity log's folder " +
                      where(std::string(dospath::directoryOf(full))) + " does not exist: correct " +
                      numbered(ConfigValue::activityLog) + " or make the folder");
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
        // Must be called while the machine is in the fax folder, since resolvePath works from the
        // current folder; checkConfig calls it only then. A refused path is passed over, having
        // been reported when the record was first resolved.
        try {
            const std::string& text = valueOf(ConfigValue::faxRecord);
            const std::string fromFax = host::resolvePath(machine_, text);
            if (fromFax != fromStart)
                fails(named(ConfigValue::faxRecord) + " " + quoted(text) +
                      " is relative: it is found in " + where(fromStart) + " but deleted from " +
                      where(fromFax) + ", so a forwarded fax fails the run: give a full path");
        } catch (const Failure&) {
        }
    }

    // The hook's settings, and the bridge's settings they name.
    void checkHookSettings() {
        // run() calls this only with hook_ set. It runs before the configuration is read, so the
        // settings are in the report even when that reading fails.
        const HookSettings& hook = *hook_;
        report_.values.push_back("settings: " + hook.file + ", station " + hook.station);
        if (!hook.callerScreening.empty()) report_.values.push_back(hook.callerScreening);
        for (const std::string& warning : hook.callerWarnings)
            warns(warning);
        if (hook.bridgeSettings.empty()) return;
        const std::string named = std::string(bridgeVariable) + "=" + hook.bridgeSettings;
        // A name without a text means that readHookSettings could not read the file; the reason
        // was kept in bridgeError at that moment. An empty file does have a text and goes on to
        // the parser.
        if (!hook.bridgeText) {
            report_.values.push_back(named);
            fails(named + " cannot be read (" + hook.bridgeError +
                  "), so every forward fails with 7: correct " + bridgeVariable + " in " +
                  hook.file + " or write the bridge's settings there (SERVER=...)");
            return;
        }
        std::string error;
        const std::optional<hylafax::Settings> bridge =
            hylafax::parseSettings(*hook.bridgeText, error);
        if (!bridge) {
            report_.values.push_back(named);
            fails(hook.bridgeSettings + ": " + error +
                  ", so every forward fails with 7: write one NAME=VALUE a line");
            return;
        }
        // A bridge without SERVER is shown but not reported as a problem, because sendfax then
        // falls back on its own default.
        const std::string server = bridge->valueOr("SERVER", "");
        report_.values.push_back(
            named + ", " +
            (server.empty() ? "no SERVER (sendfax's own default)" : "SERVER=" + server));
    }

    // The BGFAX a script in the fax folder would run (the stand-in told by
    // the folder it is installed in, never by running it).
    void checkBgfax(const std::string& found) {
        // The program may have been found under a host path, which begins with a slash, or under a
        // DOS path, which the machine turns into one. The tests below work on the host's form
        // alone.
        const bool isHostPath = !found.empty() && found.front() == '/';
        const std::string host = isHostPath ? found : machine_.hostPath(found);
        const bool standIn = liesIn(host, standInFolder);
        const std::string faxFolderHost = machine_.hostPath(faxFolder_);
        // True for a program directly in the fax folder. With /srv/fax, /srv/fax/BGFAX.BAT counts;
        // /srv/fax/old/BGFAX.BAT has a further slash, and /srv/faxes/BGFAX.BAT fails on the slash
        // added to the folder. It decides only whether the advice mentions removing the file.
        const bool inFaxFolder = !faxFolderHost.empty() && host.starts_with(faxFolderHost + "/") &&
                                 host.find('/', faxFolderHost.size() + 1) == std::string::npos;
        report_.values.push_back("BGFAX: " + (isHostPath ? found : where(found)) +
                                 (standIn ? ", the stand-in (it sends nothing)" : ""));
        if (standIn && !hook_->bridgeSettings.empty())
            fails("BGFAX is the stand-in " + host + " on a HylaFAX station (" + bridgeVariable +
                  " is set): it sends nothing and logs every fax as sent: put the bridge's "
                  "folder (lib/tolvane/hylafax under the install prefix) first on PATH in " +
                  hook_->file +
                  (inFaxFolder ? ", and remove the stand-in from the fax folder" : ""));
    }

    void checkInterpreter() {
        // Set by interpreter() to tell whether COMSPEC gave the program. It changes the wording of
        // the report, while canStart alone decides whether there is a problem.
        bool named = false;
        const std::string program = host::interpreter(machine_, named);
        if (hook_)
            report_.values.push_back("interpreter: " + program +
                                     (named ? " (COMSPEC)" : " (COMSPEC is not set)"));
        if (machine_.canStart(program)) return;
        if (named)
            fails("COMSPEC=" + program +
                  " names nothing that can be started, so no script runs: point COMSPEC at "
                  "tolvane-command");
        else
            fails("COMSPEC is not set and " + program +
                  " does not exist, so no script runs: set COMSPEC to tolvane-command");
    }

    // The machine and the hook's settings belong to the caller and must outlive the Checker. The
    // settings are null when the station is checked without them.
    host::Machine& machine_;
    const HookSettings* hook_;
    // Shared by the readers of the configuration, the sender list and the likely records.
    host::OpenFileTable files_;
    Report report_;
    std::string startFolder_;
    // Empty until checkFaxFolder has entered the folder.
    std::string faxFolder_;
    std::optional<std::string> bgfax_; // the BGFAX a script in the fax folder runs
    // As read and in the order of the file, so relative paths and odd spellings are still in them;
    // valueOf finds them by position.
    std::vector<std::string> values_;
    // The line on which each of values_ stands, index for index.
    std::vector<int> lines_;
};

} // namespace

// A report without findings passes as well, since none_of is true for an empty list, and warnings
// do not count.
bool Report::runWouldWork() const {
    return std::none_of(findings.begin(), findings.end(),
                        [](const Finding& finding) { return finding.fails; });
}

// The machine's current folder on entry is taken as the start-up folder, and it is the current one
// again when this returns.
Report checkStation(host::Machine& machine, const HookSettings* hook) {
    return Checker(machine, hook).run();
}

// Gives nullopt only for settings that cannot be read or parsed. A doubtful value in them becomes
// a warning in callerWarnings, because the hook goes on with a value of its own choosing. Nothing
// is applied yet; enterHookStation does that.
std::optional<HookSettings> readHookSettings(const std::string& file, std::string& error) {
    const std::optional<std::string> text = host::process::readFile(file);
    if (!text) {
        // The reason is fetched straight after the failed read, before another system call can
        // replace it.
        error = "cannot read the settings " + file + ": " + host::process::lastErrorText();
        return std::nullopt;
    }
    const std::optional<hylafax::Settings> settings = hylafax::parseSettings(*text, error);
    if (!settings) {
        // The right side is put together from the parser's message in `error` before the
        // assignment overwrites it.
        error = "cannot read the settings " + file + ": " + error;
        return std::nullopt;
    }
    HookSettings hook;
    hook.file = file;
    hook.station = settings->valueOr(hylafax::stationKey, "");
    for (const auto& [name, value] : settings->entries)
        if (!hylafax::isHookOwnKey(name)) hook.environment.emplace_back(name, value);
    // The default is yes, so settings that leave the key out draw no warning. A value such as
    // maybe draws one, and since the hook takes it as yes, it does not count as turned off.
    const std::string screen = settings->valueOr(hylafax::screenCallerNumberKey, "yes");
    // Empty when the setting names no CallID value. Unless screening is off, callerScreening then
    // stays empty too, and the warning below takes the place of the line in the report.
    const std::optional<int> field = hylafax::callerNumberField(*settings);
    if (!hylafax::screensCallerNumber(*settings))
        hook.callerScreening =
            "caller number: not screened (" + std::string(hylafax::screenCallerNumberKey) + "=no)";
    else if (field)
        hook.callerScreening = "caller number: CallID value " + std::to_string(*field) + " (" +
                               hylafax::callerNumberFieldKey + "), screened with the TSI";
    if (screen != "yes" && screen != "no")
        hook.callerWarnings.push_back(std::string(hylafax::screenCallerNumberKey) + "=" + screen +
                                      " is neither yes nor no: the hook takes it as yes");
    if (!field)
        hook.callerWarnings.push_back(
            std::string(hylafax::callerNumberFieldKey) + "=" +
            settings->valueOr(hylafax::callerNumberFieldKey, "") +
            " names no CallID value, so the hook screens by the TSI alone: give the place of "
            "\"NMBR=\" among the modem's CallIDPattern lines (1 for the first)");
    hook.bridgeSettings = settings->valueOr(bridgeVariable, "");
    if (!hook.bridgeSettings.empty()) {
        hook.bridgeText = host::process::readFile(hook.bridgeSettings);
        // Kept now, because checkHookSettings reports it much later, when the last error would be
        // that of some other call.
        if (!hook.bridgeText) hook.bridgeError = host::process::lastErrorText();
    }
    return hook;
}

// This changes the whole process, its environment and its current folder, so it belongs before the
// machine is created, as main has it. The environment is set first and stays set even when the
// folder cannot be entered.
bool enterHookStation(const HookSettings& hook, std::string& error) {
    for (const auto& [name, value] : hook.environment)
        host::process::setEnvironment(name, value);
    // An empty STATION is refused before a folder is tried, and the message then shows the empty
    // quotes.
    if (hook.station.empty() || !host::process::enterFolder(hook.station)) {
        error = "cannot enter the station folder \"" + hook.station + "\" (STATION in " +
                hook.file + ")";
        return false;
    }
    return true;
}

// Gathers what mailWarning judges, so that the judging itself needs nothing from the process and
// can be given other facts. USER is asked only when LOGNAME is unset or empty.
MailFacts mailFactsOfThisProcess() {
    MailFacts facts;
    facts.user = host::process::variable("LOGNAME").value_or("");
    if (facts.user.empty()) facts.user = host::process::variable("USER").value_or("");
    facts.home = host::process::variable("HOME").value_or("");
    facts.homeIsFolder = !facts.home.empty() && host::process::isFolder(facts.home);
    facts.mailto = host::process::variable("MAILTO").value_or("");
    return facts;
}

std::optional<Finding> mailWarning(const MailFacts& facts) {
    // Either one is enough: with MAILTO set the mail goes elsewhere, and with a home folder it is
    // taken as delivered. A user fax with the home /nonexistent and no MAILTO gets past this line
    // and is warned about.
    if (!facts.mailto.empty() || facts.homeIsFolder) return std::nullopt;
    const std::string user = facts.user.empty() ? "this user" : facts.user;
    const std::string home = facts.home.empty()
                                 ? "has no home folder (HOME is not set)"
                                 : "has no home folder (" + facts.home + " does not exist)";
    // Built with false, so it is a warning and leaves the exit code alone: undelivered mail does
    // not stop a run.
    return Finding{false, "mail to " + user + " is not delivered: " + user + " " + home +
                              " and MAILTO is not set, so cron's mail of a failed dispatch "
                              "(and the fax server's notices to " +
                              user + ") waits in the mail queue: set MAILTO=root in " + user +
                              "'s crontab (the example's crontab does), or send " + user +
                              "'s mail on (" + user + ": root in /etc/aliases)"};
}

// The values come first, then the findings in the order they were met, then one line that sums up.
// Line feeds are added after printable has gone over a text, so the report's own line ends are not
// replaced.
std::string formatReport(const Report& report) {
    std::string text;
    // Values and names may hold bytes a terminal would obey: shown as "?".
    for (const std::string& line : report.values)
        text += host::dospath::printable(line) + '\n';
    // Counts by the same flag as runWouldWork, so the last line and main's exit code agree. Two
    // warnings alone end in "no problems"; one failing finding beside them gives "1 problem: a run
    // would fail".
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
