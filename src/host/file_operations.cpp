/*
 * Turns searches, deletions, renames, syncs and comparisons of files into calls on a Machine, and
 * raises a failure for a refusal that is not an ordinary answer. A path text is resolved first,
 * and the full path then serves both the machine call and the failure's detail. The searches share
 * one test for an empty result and one way to fail. Comparing a copy reads two files side by side
 * in blocks, while renaming and replacing run through one function.
 */
#include "host/file_operations.h"

#include "failure/failure.h"
#include "host/dos_errors.h"
#include "host/dos_path.h"
#include "host/failure_detail.h"
#include "host/open_file_table.h"
#include "host/path_resolution.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace tolvane::host {

using failure::FailureKind;
using failure::raiseFailure;

namespace {

// A file read from its start in blocks; the handle goes back at the end.
class ReadFile {
  public:
    // A missing file is no failure here: found() answers false and fullPath() still serves the
    // caller's message. Any other refusal throws before a handle is held, so nothing is left to
    // give back.
    ReadFile(Machine& machine, std::string_view path, std::string_view doing)
        : machine_(machine), doing_(doing) {
        full_ = resolveFilePath(machine, path, doing);
        const DosError refused = machine.open(full_, Access::read, Sharing::compatibility, handle_);
        if (refused == DosError::fileNotFound) return;
        if (refused != DosError::none)
            raiseFailure(openFailure(machine, refused),
                         detailOf(machine, doing, full_, host::MachineReason::yes));
        open_ = true;
    }
    // Gives the handle back when a failure in next() unwinds past the caller's own close().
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
        // A block is read only when the last one is used up, since reading overwrites the bytes
        // behind any view given out before. At the end of the file the count stays 0 and the view
        // is empty.
        if (at_ == count_) {
            at_ = 0;
            count_ = 0;
            const DosError refused = machine_.read(handle_, block_, count_);
            if (refused != DosError::none)
                raiseFailure(ioFailure(machine_, refused),
                             detailOf(machine_, doing_, full_, host::MachineReason::yes));
        }
        return std::string_view(block_.data() + at_, count_ - at_);
    }
    // At most the size of the view next() gave; beyond it at_ would pass count_ and the
    // subtraction in next() would wrap around.
    void consume(std::size_t bytes) { at_ += bytes; }
    // Nothing was written through it, so a refused close loses nothing.
    void close() {
        if (!open_) return;
        // Cleared before the call, so a later close(), the destructor's included, does nothing.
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
    // Hardware faults go first, then a lack of memory is picked out; whatever remains is classed
    // like a refused open.
    failOnHardwareFault(machine, error, doing, full);
    raiseFailure(error == DosError::insufficientMemory ? FailureKind::outOfMemory
                                                       : openFailure(machine, error),
                 detailOf(machine, doing, full, host::MachineReason::yes));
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
    FileSearch found;
    const DosError error = machine.findFirst(full, found);
    if (error == DosError::none) return found->name;
    if (nothingMatches(error)) return "";
    failSearch(machine, error, doing, full);
}

std::vector<std::string> allMatches(Machine& machine, std::string_view pattern) {
    constexpr std::string_view doing = "looking for";
    const std::string full = searchPattern(machine, pattern, doing);
    std::vector<std::string> names;
    FileSearch found;
    DosError error = machine.findFirst(full, found);
    // The error that ends the loop tells how the search ended: no more matches gives the list,
    // while a fault midway fails and drops the names gathered.
    for (; error == DosError::none; error = found.next())
        names.push_back(found->name);
    if (nothingMatches(error)) return names;
    failSearch(machine, error, doing, full);
}

void syncToDisk(Machine& machine, std::string_view path, std::string_view doing) {
    const std::string full = resolvePath(machine, path, doing);
    const DosError refused = machine.sync(full);
    if (refused == DosError::none) return;
    raiseFailure(openFailure(machine, refused),
                 detailOf(machine, doing, full, host::MachineReason::yes));
}

void deleteMatching(Machine& machine, const OpenFileTable& files, std::string_view pattern) {
    constexpr std::string_view doing = "deleting";
    const std::string full = resolvePath(machine, pattern, doing);
    const std::string_view directory = dospath::directoryOf(full);
    FileSearch found;
    DosError error = machine.findFirst(full, found);
    // Unlike in firstMatch() and allMatches(), a pattern without a match is a failure here.
    if (nothingMatches(error)) {
        failure::Detail detail = detailOf(machine, doing, full, host::MachineReason::no);
        detail.reason = "no such file";
        raiseFailure(FailureKind::fileNotFound, std::move(detail));
    }
    if (error != DosError::none) failSearch(machine, error, doing, full);
    while (error == DosError::none) {
        // A search gives bare names, so the folder goes back in front before the open-file table
        // and the machine are asked.
        const std::string path = dospath::join(directory, dospath::capitals(found->name));
        // Checked just before each removal, with nothing undone on failure: if A.TXT, B.TXT and
        // C.TXT match in that order and B.TXT is open, A.TXT is already gone and C.TXT stays.
        if (files.isOpen(path)) {
            failure::Detail detail = detailOf(machine, doing, path, host::MachineReason::no);
            detail.reason = "the file is open in this run";
            raiseFailure(FailureKind::fileAlreadyOpen, std::move(detail));
        }
        const DosError refusal = machine.remove(path);
        if (refusal != DosError::none) {
            failOnHardwareFault(machine, refusal, doing, path);
            raiseFailure(refusal == DosError::accessDenied ? FailureKind::pathAccess
                                                           : FailureKind::fileNotFound,
                         detailOf(machine, doing, path, host::MachineReason::yes));
        }
        error = found.next();
    }
    // Running out of matches is the normal end; any other error fails, even though some files were
    // deleted.
    if (!nothingMatches(error)) failSearch(machine, error, doing, full);
}

namespace {

// Compares only as many bytes as both sides have ready. With full blocks, an original of 10,000
// bytes and a matching copy of 6,000 agree on 4,096 bytes, then 1,904; the third round has 2,192
// bytes against none and answers cutShort. Each round consumes bytes or finds a side empty and
// returns, so the loop ends.
Copy compareOpen(ReadFile& from, ReadFile& to) {
    for (;;) {
        const std::string_view a = from.next();
        const std::string_view b = to.next();
        const std::size_t both = std::min(a.size(), b.size());
        if (a.substr(0, both) != b.substr(0, both)) return Copy::other;
        from.consume(both);
        to.consume(both);
        // Must come before the two tests below, or equal files would count as cut short.
        if (a.empty() && b.empty()) return Copy::whole;
        if (b.empty()) return Copy::cutShort; // the copy has ended, the original not
        if (a.empty()) return Copy::other;    // the copy goes on past the original
    }
}

} // namespace

Copy compareCopy(Machine& machine, std::string_view original, std::string_view copy) {
    ReadFile from(machine, original, "reading the original of a copy");
    // The original is looked at first, so its absence is a failure even when the copy is missing
    // too.
    if (!from.found()) {
        failure::Detail detail = detailOf(machine, "reading the original of a copy",
                                          from.fullPath(), host::MachineReason::no);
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

namespace {

// A rename or a replace: the new name of a file, refusals as failures.
void giveName(Machine& machine, const OpenFileTable& files, std::string_view from,
              std::string_view to, bool replacing) {
    const std::string doing =
        (replacing ? "putting in the place of " : "renaming to ") + std::string(to);
    const std::string fromFull = resolveFilePath(machine, from, doing);
    const std::string toFull = resolveFilePath(machine, to, doing);
    // Both names are checked, since a replace also takes away the file that holds the new one.
    if (files.isOpen(fromFull) || files.isOpen(toFull)) {
        failure::Detail detail = detailOf(machine, doing, fromFull, host::MachineReason::no);
        detail.reason = "the file is open in this run";
        raiseFailure(FailureKind::fileAlreadyOpen, std::move(detail));
    }
    const DosError refused =
        replacing ? machine.replace(fromFull, toFull) : machine.rename(fromFull, toFull);
    if (refused == DosError::none) return;
    failure::Detail detail = detailOf(machine, doing, fromFull, host::MachineReason::yes);
    // Hardware faults are told apart before the switch, whose default would otherwise report them
    // as a missing file.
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

} // namespace

void renameFile(Machine& machine, const OpenFileTable& files, std::string_view from,
                std::string_view to) {
    giveName(machine, files, from, to, false);
}

void replaceFile(Machine& machine, const OpenFileTable& files, std::string_view from,
                 std::string_view to) {
    giveName(machine, files, from, to, true);
}

} // namespace tolvane::host
