#include "host/services.h"

#include "failure/failure.h"
#include "host/dos_errors.h"
#include "host/dos_path.h"
#include "host/open_file_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace tolvane::host {

using failure::FailureKind;
using failure::raiseFailure;

namespace {

// The longest command text the interpreter's command tail takes after "/C ".
constexpr std::size_t maxCommand = 124;

// A disk that does not answer, or answers with a fault, fails the program
// at once; any other refusal is for the caller to judge.
void failOnHardwareFault(DosError error) {
    if (auto hardware = hardwareFailure(error)) raiseFailure(*hardware);
}

// A file read from its start in blocks; the handle goes back at the end.
class ReadFile {
  public:
    ReadFile(Machine& machine, std::string_view path) : machine_(machine) {
        const std::string full = resolveFilePath(machine, path);
        const DosError refused = machine.open(full, Access::read, Sharing::compatibility, handle_);
        if (refused == DosError::fileNotFound) return;
        if (refused != DosError::none) raiseFailure(openFailure(machine, refused));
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
    // The bytes not yet consumed, read on when there are none; empty at
    // the end of the file.
    std::string_view next() {
        if (at_ == count_) {
            at_ = 0;
            count_ = 0;
            const DosError refused = machine_.read(handle_, block_, count_);
            if (refused != DosError::none) raiseFailure(ioFailure(machine_, refused));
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
dospath::PathError resolveOn(Machine& machine, std::string_view path, std::string& full) {
    const char drive = machine.currentDrive();
    auto directoryOf = [&machine](char letter) -> std::optional<std::string> {
        std::string directory;
        const DosError error = machine.currentDirectory(letter, directory);
        if (error == DosError::none) return directory;
        failOnHardwareFault(error);
        return std::nullopt;
    };
    return dospath::resolve(path, drive, directoryOf, full);
}

} // namespace

std::string resolvePath(Machine& machine, std::string_view path) {
    std::string full;
    switch (resolveOn(machine, path, full)) {
    case dospath::PathError::none:
        return full;
    case dospath::PathError::noDrive:
        raiseFailure(FailureKind::deviceUnavailable);
    case dospath::PathError::badName:
        break;
    }
    raiseFailure(FailureKind::badFileName);
}

std::string resolveFilePath(Machine& machine, std::string_view path) {
    if (path.empty()) raiseFailure(FailureKind::badFileNameOrNumber);
    std::string full = resolvePath(machine, path);
    if (dospath::hasWildcard(full)) raiseFailure(FailureKind::badFileName);
    return full;
}

std::string changeDirectory(Machine& machine, std::string_view path) {
    const DosError error = machine.changeDirectory(path);
    if (error != DosError::none) {
        failOnHardwareFault(error);
        raiseFailure(error == DosError::accessDenied ? FailureKind::pathAccess
                                                     : FailureKind::pathNotFound);
    }
    const bool named = path.size() >= 2 && path[1] == ':';
    const char drive = named ? dospath::upper(path[0]) : machine.currentDrive();
    std::string directory;
    const DosError unread = machine.currentDirectory(drive, directory);
    if (unread != DosError::none) {
        failOnHardwareFault(unread);
        raiseFailure(FailureKind::pathNotFound);
    }
    return std::string(1, drive) + ':' + directory;
}

std::string firstMatch(Machine& machine, std::string_view pattern) {
    std::string full = resolvePath(machine, pattern);
    if (dospath::lastComponent(full).empty()) full += "*.*";
    FindData found;
    const DosError error = machine.findFirst(full, found);
    switch (error) {
    case DosError::none:
        return found.name;
    case DosError::noMoreFiles:
    case DosError::fileNotFound:
    case DosError::pathNotFound:
        return "";
    case DosError::insufficientMemory:
        raiseFailure(FailureKind::outOfMemory);
    default:
        raiseFailure(openFailure(machine, error));
    }
}

void lockStation(Machine& machine, std::string_view faxDirectory) {
    // The folder as the change of directory takes its text: as it stands,
    // against the current drive and directory.
    std::string folder;
    if (faxDirectory.empty() || dospath::hasWildcard(faxDirectory) ||
        resolveOn(machine, faxDirectory, folder) != dospath::PathError::none)
        return;
    const DosError error = machine.lockFile(dospath::join(folder, stationLockName));
    if (error == DosError::none || error == DosError::pathNotFound) return;
    raiseFailure(openFailure(machine, error));
}

void deleteMatching(Machine& machine, const OpenFileTable& files, std::string_view pattern) {
    const std::string full = resolvePath(machine, pattern);
    const std::string_view directory = dospath::directoryOf(full);
    FindData found;
    DosError error = machine.findFirst(full, found);
    if (error != DosError::none) {
        failOnHardwareFault(error);
        raiseFailure(FailureKind::fileNotFound);
    }
    while (error == DosError::none) {
        const std::string path = dospath::join(directory, dospath::capitals(found.name));
        if (files.isOpen(path)) raiseFailure(FailureKind::fileAlreadyOpen);
        const DosError refusal = machine.remove(path);
        if (refusal != DosError::none) {
            failOnHardwareFault(refusal);
            raiseFailure(refusal == DosError::accessDenied ? FailureKind::pathAccess
                                                           : FailureKind::fileNotFound);
        }
        error = machine.findNext(found);
    }
    failOnHardwareFault(error);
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
    ReadFile from(machine, original);
    if (!from.found()) raiseFailure(FailureKind::fileNotFound);
    ReadFile to(machine, copy);
    if (!to.found()) return Copy::absent;
    const Copy result = compareOpen(from, to);
    to.close();
    from.close();
    return result;
}

void renameFile(Machine& machine, const OpenFileTable& files, std::string_view from,
                std::string_view to) {
    const std::string fromFull = resolveFilePath(machine, from);
    const std::string toFull = resolveFilePath(machine, to);
    if (files.isOpen(fromFull) || files.isOpen(toFull)) raiseFailure(FailureKind::fileAlreadyOpen);
    const DosError refused = machine.rename(fromFull, toFull);
    if (refused == DosError::none) return;
    failOnHardwareFault(refused);
    switch (refused) {
    case DosError::accessDenied:
        raiseFailure(FailureKind::pathAccess);
    case DosError::pathNotFound:
        raiseFailure(FailureKind::pathNotFound);
    default:
        raiseFailure(FailureKind::fileNotFound);
    }
}

int runCommand(Machine& machine, std::string_view command) {
    if (command.size() > maxCommand) raiseFailure(FailureKind::illegalFunctionCall);

    // Only the capitalised entry counts, as DOS itself writes it.
    std::string program;
    bool named = false;
    for (const std::string& entry : machine.environment()) {
        if (entry.compare(0, 8, "COMSPEC=") == 0) {
            program = entry.substr(8);
            named = true;
            break;
        }
    }
    if (!named) program = std::string(1, machine.currentDrive()) + ":\\COMMAND.COM";

    std::vector<std::string> arguments;
    if (!command.empty()) arguments = {"/C", std::string(command)};

    machine.releaseKeyboard();
    int exitStatus = 0;
    const DosError error = machine.execute(program, arguments, exitStatus);
    machine.takeKeyboard();
    if (error == DosError::none) return exitStatus;
    raiseFailure(error == DosError::insufficientMemory ? FailureKind::outOfMemory
                                                       : FailureKind::illegalFunctionCall);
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
