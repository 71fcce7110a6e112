/*
 * Both commands resolve their argument to a full path, widen a directory to all its files, and
 * collect the matching names before they touch a file, so files made or removed on the way cannot
 * disturb the search. COPY then builds a target path for each name and moves the bytes through
 * copyOne, whose result picks the message and ends the loop on failure. DEL goes on past a file it
 * is refused. Errors are reported as text on the machine's output; the caller gets no status back.
 */
#include "command/files.h"

#include "command/paths.h"
#include "host/dos_path.h"
#include "host/full_path.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace tolvane::command {

namespace dospath = host::dospath;
using dospath::capitals;
using host::DosError;

namespace {

constexpr std::size_t blockSize = 4096;

// The normal files a full pattern matches, in the machine's listing order,
// their names in capitals.
std::vector<std::string> matchesOf(host::Machine& machine, const std::string& pattern) {
    std::vector<std::string> names;
    host::FileSearch found;
    // Any result but none ends the loop, so a search that fails and one that runs out look alike
    // to the caller: it gets the names found so far.
    for (DosError e = machine.findFirst(pattern, found); e == DosError::none; e = found.next())
        names.push_back(capitals(found->name));
    return names;
}

// A source file, or a directory given as the source: all its files.
std::string sourcePattern(host::Machine& machine, const std::string& full) {
    // A path with an empty last component, such as C:\IN\, already ends in its separator, so the
    // pattern is appended as it is: C:\IN\*.*
    if (dospath::lastComponent(full).empty()) return full + "*.*";
    if (isDirectory(machine, full)) return dospath::join(full, "*.*");
    return full;
}

void reportCount(host::Machine& machine, int copied) {
    char text[48];
    std::snprintf(text, sizeof text, "%9d file(s) copied", copied);
    writeLine(machine, text);
}

// sourceRefused covers a failed read as well as a failed open. diskFull stands for any failed or
// short write and for a failed close of the target.
enum class CopyResult { copied, sourceRefused, targetRefused, targetDenied, diskFull };

// One file copied (or appended) byte for byte.
CopyResult copyOne(host::Machine& machine, const std::string& from, const std::string& to,
                   bool append) {
    host::Handle in = -1;
    if (machine.open(from, host::Access::read, host::Sharing::compatibility, in) != DosError::none)
        return CopyResult::sourceRefused;
    host::Handle out = -1;
    DosError refused = DosError::none;
    if (append) {
        refused = machine.open(to, host::Access::append, host::Sharing::compatibility, out);
    } else {
        // The copy is no more open to other users than the file it copies
        // (a fax kept 0600 stays so).
        refused = machine.createCopy(to, from, out);
    }
    if (refused != DosError::none) {
        // The source is already open here, and this return bypasses the closes at the end.
        machine.close(in);
        return refused == DosError::accessDenied ? CopyResult::targetDenied
                                                 : CopyResult::targetRefused;
    }

    CopyResult result = CopyResult::copied;
    std::array<char, blockSize> block{};
    for (;;) {
        std::size_t count = 0;
        if (machine.read(in, block, count) != DosError::none) {
            result = CopyResult::sourceRefused;
            break;
        }
        // Zero bytes without an error is the end of the file. The target exists by now, so an
        // empty source still makes an empty copy.
        if (count == 0) break;
        std::size_t written = 0;
        const DosError error =
            machine.write(out, std::span<const char>(block.data(), count), written);
        if (error != DosError::none || written < count) {
            result = CopyResult::diskFull;
            break;
        }
    }
    machine.close(in);
    // The target's close is checked too: an error there turns a seemingly complete copy into
    // diskFull. Both handles are closed before the target is removed; an appended target is kept,
    // as it holds the sources joined earlier.
    const bool closed = machine.close(out) == DosError::none;
    if (result == CopyResult::copied && !closed) result = CopyResult::diskFull;
    // A copy that did not fit is not left behind half made.
    if (result == CopyResult::diskFull && !append) machine.remove(to);
    return result;
}

const char* messageOf(CopyResult result) {
    switch (result) {
    case CopyResult::sourceRefused:
        return "Read error";
    case CopyResult::targetRefused:
        return "File creation error";
    case CopyResult::targetDenied:
        return "Access denied";
    case CopyResult::diskFull:
        return "Insufficient disk space";
    case CopyResult::copied:
        break;
    }
    return "";
}

} // namespace

void writeLine(host::Machine& machine, std::string_view text) {
    std::string line(text);
    line += "\r\n";
    machine.writeOutput(line);
}

void copyFiles(host::Machine& machine, const Command& command) {
    const auto& args = command.arguments;
    if (args.empty()) {
        writeLine(machine, "Required parameter missing");
        return;
    }
    if (args.size() > 2) {
        writeLine(machine, "Too many parameters - " + args[2]);
        return;
    }

    // A path that cannot be resolved yields no names, so it ends in the same message as a pattern
    // without a match.
    const std::optional<std::string> source = host::fullPath(machine, args[0]);
    const std::string pattern = source ? sourcePattern(machine, *source) : std::string();
    const std::vector<std::string> names =
        source ? matchesOf(machine, pattern) : std::vector<std::string>();
    if (names.empty()) {
        writeLine(machine, "File not found - " + args[0]);
        reportCount(machine, 0);
        return;
    }
    // Taken from the widened pattern, not from the argument: the source C:\IN has become
    // C:\IN\*.*, so the names are joined to C:\IN and not to its parent. It is a view into
    // pattern, which must stay unchanged while it is used.
    const std::string_view sourceDirectory = dospath::directoryOf(pattern);
    const bool listNames = hasWildcard(dospath::lastComponent(pattern));

    // The target: a directory (given, or the current one) keeps the names,
    // a pattern makes them, a plain name is the one file written.
    const std::optional<std::string> target =
        host::fullPath(machine, args.size() > 1 ? args[1] : "");
    if (!target) {
        writeLine(machine, "File creation error");
        reportCount(machine, 0);
        return;
    }
    std::string targetDirectory;
    // Stays as it is for a directory target, which sends each name through targetName like any
    // wildcard target.
    std::string targetPattern = "*.*";
    if (dospath::lastComponent(*target).empty()) {
        targetDirectory = std::string(dospath::directoryOf(*target));
    } else if (isDirectory(machine, *target)) {
        targetDirectory = *target;
    } else {
        // A path that is no existing directory is split into folder and name, so a mistyped
        // directory is taken as a file to write.
        targetDirectory = std::string(dospath::directoryOf(*target));
        targetPattern = std::string(dospath::lastComponent(*target));
    }
    // True when several sources share one target path. Three files onto ALL.TXT: the first creates
    // it, the other two append. A wildcard that matches a single file is an ordinary copy.
    const bool join = names.size() > 1 && !hasWildcard(targetPattern);

    int copied = 0;
    bool started = false; // joining: the target has been made
    for (const std::string& name : names) {
        const std::string from = dospath::join(sourceDirectory, name);
        const std::string to = dospath::join(
            targetDirectory,
            capitals(hasWildcard(targetPattern) ? targetName(targetPattern, name) : targetPattern));
        // This must come before copyOne, which would open the same file as source and target. A
        // skipped file does not set started: with A.TXT and B.TXT joined onto A.TXT, the first is
        // passed over and B.TXT then creates A.TXT anew.
        if (from == to) {
            writeLine(machine, join ? "Content of destination lost before copy"
                                    : "File cannot be copied onto itself");
            continue;
        }
        if (listNames) writeLine(machine, name);
        const CopyResult result = copyOne(machine, from, to, join && started);
        if (result != CopyResult::copied) {
            writeLine(machine, messageOf(result));
            break;
        }
        started = true;
        if (!join) ++copied;
    }
    // The loop does not count joined sources; together they make one file.
    if (join && started) copied = 1;
    reportCount(machine, copied);
}

void deleteFiles(host::Machine& machine, const Command& command) {
    if (command.arguments.empty()) {
        writeLine(machine, "Required parameter missing");
        return;
    }
    const std::optional<std::string> full = host::fullPath(machine, command.arguments[0]);
    if (!full) {
        writeLine(machine, "File not found");
        return;
    }
    // For a directory this gives the files in it; the directory itself is not removed.
    const std::string pattern = sourcePattern(machine, *full);
    const std::vector<std::string> names = matchesOf(machine, pattern);
    if (names.empty()) {
        writeLine(machine, "File not found");
        return;
    }
    const std::string_view directory = dospath::directoryOf(pattern);
    for (const std::string& name : names) {
        const DosError refused = machine.remove(dospath::join(directory, name));
        if (refused == DosError::accessDenied) writeLine(machine, "Access denied");
    }
}

} // namespace tolvane::command
