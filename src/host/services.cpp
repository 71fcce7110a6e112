#include "host/services.h"

#include "failure/failure.h"
#include "host/dos_errors.h"
#include "host/dos_path.h"
#include "host/full_path.h"
#include "host/open_file_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace tolvane::host {

using failure::FailureKind;
using failure::raiseFailure;

namespace {

// The longest command text the interpreter's command tail takes after "/C ".
constexpr std::size_t maxCommand = 124;

// A disk that does not answer, or answers with a fault, fails the program
// at once; any other refusal is for the caller to judge.
void failOnHardwareFault(Machine& machine, DosError error, std::string_view doing,
                         std::string_view path) {
    if (auto hardware = hardwareFailure(error))
        raiseFailure(*hardware, detailOf(machine, doing, path, true));
}

// Why a path breaks the path rules, as far as the operator needs to know.
constexpr std::string_view badNameReason =
    "not a DOS path (each name at most 8 characters, a dot and at most 3 more; none of "
    "\" + , ; < = > [ ] |; at most 129 characters in all)";

// A file read from its start in blocks; the handle goes back at the end.
class ReadFile {
  public:
    ReadFile(Machine& machine, std::string_view path, std::string_view doing)
        : machine_(machine), doing_(doing) {
        full_ = resolveFilePath(machine, path, doing);
        const DosError refused = machine.open(full_, Access::read, Sharing::compatibility, handle_);
        if (refused == DosError::fileNotFound) return;
        if (refused != DosError::none)
            raiseFailure(openFailure(machine, refused), detailOf(machine, doing, full_, true));
        open_ = true;
    }
    ~ReadFile() {
        try {
            close();
        } catch (...) {
            // Nothing leaves a destructor.
        }
    }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    bool found() const { return open_; }
    const std::string& fullPath() const { return full_; }
    // The bytes not yet consumed, read on when there are none; empty at
    // the end of the file.
    std::string_view next() {
        if (at_ == count_) {
            at_ = 0;
            count_ = 0;
            const DosError refused = machine_.read(handle_, block_, count_);
            if (refused != DosError::none)
                raiseFailure(ioFailure(machine_, refused), detailOf(machine_, doing_, full_, true));
        }
        return std::string_view(block_.data() + at_, count_ - at_);
    }
    void consume(std::size_t bytes) { at_ += bytes; }
    // Nothing was written through it, so a refused close loses nothing.
    void close() {
        if (!open_) return;
        open_ = false;
        machine_.close(handle_);
    }

  private:
    Machine& machine_;
    std::string doing_;
    std::string full_;
    Handle handle_ = -1;
    bool open_ = false;
    std::array<char, 4096> block_{};
    std::size_t count_ = 0;
    std::size_t at_ = 0;
};

std::string twoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// The path rules against the machine's current drive and directories; a
// disk fault while they are asked for fails at once.
dospath::PathError resolveOn(Machine& machine, std::string_view path, std::string& full,
                             std::string_view doing) {
    const char drive = machine.currentDrive();
    auto directoryOf = [&](char letter) -> std::optional<std::string> {
        std::string directory;
        const DosError error = machine.currentDirectory(letter, directory);
        if (error == DosError::none) return directory;
        if (auto hardware = hardwareFailure(error))
            raiseFailure(*hardware,
                         {std::string(doing), std::string(path), "", machine.errorText()});
        return std::nullopt;
    };
    return dospath::resolve(path, drive, directoryOf, full);
}

} // namespace

failure::Detail detailOf(Machine& machine, std::string_view doing, std::string_view path,
                         bool refused) {
    failure::Detail detail;
    // The reason first: looking the path up asks the machine again.
    if (refused) detail.reason = machine.errorText();
    detail.doing = doing;
    if (path.empty()) return detail;
    if (const std::optional<std::string> full = fullPath(machine, path)) {
        detail.dosPath = *full;
        detail.hostPath = machine.hostPath(*full);
    } else {
        detail.dosPath = path;
    }
    return detail;
}

void tellOperator(Machine& machine, std::string_view program, std::string_view headline,
                  std::string_view doing, std::string_view path, bool refused,
                  std::string_view reason) {
    // A host path, as execute() takes one, is shown as it stands.
    failure::Detail detail = path.starts_with('/')
                                 ? failure::Detail{std::string(doing), std::string(path), "",
                                                   refused ? machine.errorText() : ""}
                                 : detailOf(machine, doing, path, refused);
    if (!reason.empty()) detail.reason = reason;
    machine.writeDiagnostic(
        dospath::printable(std::string(program) + ": " + failure::describe(headline, detail)));
}

std::string resolvePath(Machine& machine, std::string_view path, std::string_view doing) {
    std::string full;
    switch (resolveOn(machine, path, full, doing)) {
    case dospath::PathError::none:
        return full;
    case dospath::PathError::noDrive:
        raiseFailure(FailureKind::deviceUnavailable,
                     {std::string(doing), std::string(path), "", machine.errorText()});
    case dospath::PathError::badName:
        break;
    }
    raiseFailure(FailureKind::badFileName,
                 {std::string(doing), std::string(path), "", std::string(badNameReason)});
}

std::string resolveFilePath(Machine& machine, std::string_view path, std::string_view doing) {
    if (path.empty())
        raiseFailure(FailureKind::badFileNameOrNumber,
                     {std::string(doing), "", "", "no path given"});
    std::string full = resolvePath(machine, path, doing);
    if (dospath::hasWildcard(full))
        raiseFailure(FailureKind::badFileName,
                     {std::string(doing), full, "", "a wildcard in the name of one file"});
    return full;
}

std::string changeDirectory(Machine& machine, std::string_view path) {
    constexpr std::string_view doing = "changing to the folder";
    const DosError error = machine.changeDirectory(path);
    if (error != DosError::none) {
        failOnHardwareFault(machine, error, doing, path);
        raiseFailure(error == DosError::accessDenied ? FailureKind::pathAccess
                                                     : FailureKind::pathNotFound,
                     detailOf(machine, doing, path, true));
    }
    const bool named = path.size() >= 2 && path[1] == ':';
    const char drive = named ? dospath::upper(path[0]) : machine.currentDrive();
    std::string directory;
    const DosError unread = machine.currentDirectory(drive, directory);
    if (unread != DosError::none) {
        failOnHardwareFault(machine, unread, doing, path);
        raiseFailure(FailureKind::pathNotFound, detailOf(machine, doing, path, true));
    }
    return std::string(1, drive) + ':' + directory;
}

namespace {

// Whether a search's answer means only that nothing matches: no file, no
// more files, or no such folder (which holds none).
bool nothingMatches(DosError error) {
    return error == DosError::noMoreFiles || error == DosError::fileNotFound ||
           error == DosError::pathNotFound;
}

// A search the machine refused (a folder it may not read, no handle free,
// a disk fault, too little memory): the failure it stands for, the same
// for every search.
[[noreturn]] void failSearch(Machine& machine, DosError error, std::string_view doing,
                             std::string_view full) {
    failOnHardwareFault(machine, error, doing, full);
    raiseFailure(error == DosError::insufficientMemory ? FailureKind::outOfMemory
                                                       : openFailure(machine, error),
                 detailOf(machine, doing, full, true));
}

// The full pattern of a search: a folder alone stands for its files.
std::string searchPattern(Machine& machine, std::string_view pattern, std::string_view doing) {
    std::string full = resolvePath(machine, pattern, doing);
    if (dospath::lastComponent(full).empty()) full += "*.*";
    return full;
}

} // namespace

std::string firstMatch(Machine& machine, std::string_view pattern) {
    constexpr std::string_view doing = "looking for";
    const std::string full = searchPattern(machine, pattern, doing);
    FindData found;
    const DosError error = machine.findFirst(full, found);
    if (error == DosError::none) return found.name;
    if (nothingMatches(error)) return "";
    failSearch(machine, error, doing, full);
}

std::vector<std::string> allMatches(Machine& machine, std::string_view pattern) {
    constexpr std::string_view doing = "looking for";
    const std::string full = searchPattern(machine, pattern, doing);
    std::vector<std::string> names;
    FindData found;
    DosError error = machine.findFirst(full, found);
    for (; error == DosError::none; error = machine.findNext(found))
        names.push_back(found.name);
    if (nothingMatches(error)) return names;
    failSearch(machine, error, doing, full);
}

void syncToDisk(Machine& machine, std::string_view path, std::string_view doing) {
    const std::string full = resolvePath(machine, path, doing);
    const DosError refused = machine.sync(full);
    if (refused == DosError::none) return;
    raiseFailure(openFailure(machine, refused), detailOf(machine, doing, full, true));
}

void lockStation(Machine& machine, std::string_view faxDirectory) {
    constexpr std::string_view doing = "taking the station lock in";
    // The folder as the change of directory takes its text: as it stands,
    // against the current drive and directory.
    std::string folder;
    if (faxDirectory.empty() || dospath::hasWildcard(faxDirectory) ||
        resolveOn(machine, faxDirectory, folder, doing) != dospath::PathError::none)
        return;
    const std::string lock = dospath::join(folder, stationLockName);
    const DosError error = machine.lockFile(lock);
    if (error == DosError::none || error == DosError::pathNotFound) return;
    failOnHardwareFault(machine, error, doing, lock);
    raiseFailure(openFailure(machine, error), detailOf(machine, doing, lock, true));
}

void deleteMatching(Machine& machine, const OpenFileTable& files, std::string_view pattern) {
    constexpr std::string_view doing = "deleting";
    const std::string full = resolvePath(machine, pattern, doing);
    const std::string_view directory = dospath::directoryOf(full);
    FindData found;
    DosError error = machine.findFirst(full, found);
    if (nothingMatches(error)) {
        failure::Detail detail = detailOf(machine, doing, full, false);
        detail.reason = "no such file";
        raiseFailure(FailureKind::fileNotFound, std::move(detail));
    }
    if (error != DosError::none) failSearch(machine, error, doing, full);
    while (error == DosError::none) {
        const std::string path = dospath::join(directory, dospath::capitals(found.name));
        if (files.isOpen(path)) {
            failure::Detail detail = detailOf(machine, doing, path, false);
            detail.reason = "the file is open in this run";
            raiseFailure(FailureKind::fileAlreadyOpen, std::move(detail));
        }
        const DosError refusal = machine.remove(path);
        if (refusal != DosError::none) {
            failOnHardwareFault(machine, refusal, doing, path);
            raiseFailure(refusal == DosError::accessDenied ? FailureKind::pathAccess
                                                           : FailureKind::fileNotFound,
                         detailOf(machine, doing, path, true));
        }
        error = machine.findNext(found);
    }
    if (!nothingMatches(error)) failSearch(machine, error, doing, full);
}

namespace {

Copy compareOpen(ReadFile& from, ReadFile& to) {
    for (;;) {
        const std::string_view a = from.next();
        const std::string_view b = to.next();
        const std::size_t both = std::min(a.size(), b.size());
        if (a.substr(0, both) != b.substr(0, both)) return Copy::other;
        from.consume(both);
        to.consume(both);
        if (a.empty() && b.empty()) return Copy::whole;
        if (b.empty()) return Copy::cutShort; // the copy has ended, the original not
        if (a.empty()) return Copy::other;    // the copy goes on past the original
    }
}

} // namespace

Copy compareCopy(Machine& machine, std::string_view original, std::string_view copy) {
    ReadFile from(machine, original, "reading the original of a copy");
    if (!from.found()) {
        failure::Detail detail =
            detailOf(machine, "reading the original of a copy", from.fullPath(), false);
        detail.reason = "no such file";
        raiseFailure(FailureKind::fileNotFound, std::move(detail));
    }
    ReadFile to(machine, copy, "reading a copy");
    if (!to.found()) return Copy::absent;
    const Copy result = compareOpen(from, to);
    to.close();
    from.close();
    return result;
}

void renameFile(Machine& machine, const OpenFileTable& files, std::string_view from,
                std::string_view to) {
    const std::string doing = "renaming to " + std::string(to);
    const std::string fromFull = resolveFilePath(machine, from, doing);
    const std::string toFull = resolveFilePath(machine, to, doing);
    if (files.isOpen(fromFull) || files.isOpen(toFull)) {
        failure::Detail detail = detailOf(machine, doing, fromFull, false);
        detail.reason = "the file is open in this run";
        raiseFailure(FailureKind::fileAlreadyOpen, std::move(detail));
    }
    const DosError refused = machine.rename(fromFull, toFull);
    if (refused == DosError::none) return;
    failure::Detail detail = detailOf(machine, doing, fromFull, true);
    if (auto hardware = hardwareFailure(refused)) raiseFailure(*hardware, std::move(detail));
    switch (refused) {
    case DosError::accessDenied:
        raiseFailure(FailureKind::pathAccess, std::move(detail));
    case DosError::pathNotFound:
        raiseFailure(FailureKind::pathNotFound, std::move(detail));
    default:
        raiseFailure(FailureKind::fileNotFound, std::move(detail));
    }
}

std::string interpreter(Machine& machine, bool& named) {
    // Only the capitalised entry counts, as DOS itself writes it.
    for (const std::string& entry : machine.environment()) {
        if (entry.compare(0, 8, "COMSPEC=") == 0) {
            named = true;
            return entry.substr(8);
        }
    }
    named = false;
    return std::string(1, machine.currentDrive()) + ":\\COMMAND.COM";
}

int runCommand(Machine& machine, std::string_view command) {
    if (command.size() > maxCommand)
        raiseFailure(FailureKind::illegalFunctionCall,
                     {"running", std::string(command), "",
                      "a command of more than " + std::to_string(maxCommand) + " characters"});
    bool named = false;
    const std::string program = interpreter(machine, named);

    std::vector<std::string> arguments;
    if (!command.empty()) arguments = {"/C", std::string(command)};

    machine.releaseKeyboard();
    int exitStatus = 0;
    const DosError error = machine.execute(program, arguments, exitStatus);
    machine.takeKeyboard();
    if (error == DosError::none) return exitStatus;
    // The interpreter as COMSPEC names it: a DOS path, or a host path.
    const std::string doing =
        "running " + std::string(command) + " through the command interpreter";
    failure::Detail detail = program.starts_with('/')
                                 ? failure::Detail{doing, program, "", machine.errorText()}
                                 : detailOf(machine, doing, program, true);
    if (!named) detail.reason += "; COMSPEC is not set";
    raiseFailure(error == DosError::insufficientMemory ? FailureKind::outOfMemory
                                                       : FailureKind::illegalFunctionCall,
                 std::move(detail));
}

std::string dateText(const DateTime& now) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", now.month, now.day, now.year);
    return text;
}

// The seconds are rounded from the hundredths; the carry runs through the
// minutes and hours and wraps at midnight, but never touches the date.
std::string timeText(const DateTime& now) {
    int total = now.hour * 3600 + now.minute * 60 + now.second + (now.hundredths >= 50 ? 1 : 0);
    total %= 24 * 3600;
    return twoDigits(total / 3600) + ':' + twoDigits(total / 60 % 60) + ':' + twoDigits(total % 60);
}

std::string dateText(Machine& machine) {
    return dateText(machine.now());
}

std::string timeText(Machine& machine) {
    return timeText(machine.now());
}

// 18.2 ticks a second: 18 per second and one more per five seconds, the
// fifths rounded to the nearest tick.
std::optional<std::uint32_t> pauseTicks(std::int32_t seconds) {
    if (seconds <= 0 || seconds >= 131072) return std::nullopt;
    const auto n = static_cast<std::uint32_t>(seconds);
    return 18 * n + n / 5 + (n % 5 >= 3 ? 1 : 0);
}

void pause(Machine& machine, std::int32_t seconds) {
    machine.waitForKey(pauseTicks(seconds));
}

void endRun(int exitCode) {
    throw RunEnd{exitCode & 0xFF};
}

} // namespace tolvane::host
