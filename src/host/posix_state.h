// The POSIX machine's own state and the helpers its source files share:
// the drive table, the open handles, the keyboard terminal, and the mapping
// of DOS names onto host entries. Only src/host/posix_*.cpp include this.
#pragma once

#include "host/host_process.h"
#include "host/posix_listing.h"
#include "host/posix_machine.h"

#include <csignal>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>
#include <vector>

namespace tolvane::host {

namespace posix {

// A host folder and an entry name joined ("/" + "TMP" -> "/TMP").
std::string joinHost(std::string_view folder, std::string_view name);

// The components of a DOS path below its drive ("\FAX\IN" -> FAX, IN), in
// capitals. Both separators count; empty pieces are left out.
std::vector<std::string> dosComponents(std::string_view path);

// The names in a host folder, "." and ".." left out; nullopt (errno set)
// when the folder cannot be read.
std::optional<std::vector<std::string>> listFolder(const std::string& folder);

// Of the entries of a folder, the one that a DOS name (in capitals) finds:
// the entry spelt exactly so wins, else the first in byte order whose
// capitals equal the name. nullopt when none does.
std::optional<std::string> chooseEntry(const std::vector<std::string>& entries,
                                       const std::string& name);

// Attributes from the permission bits (after following links), as Samba
// maps them: read-only = the owner's write bit clear, hidden = the others'
// execute bit set, system = the group's execute bit set.
bool isReadOnly(unsigned mode);
bool isHidden(unsigned mode);
bool isSystem(unsigned mode);
bool isNormalFile(unsigned mode);

// The DOS error for a host errno; `otherwise` for one not mapped here.
DosError dosError(int error, DosError otherwise);
// The DOS error for the host's refusal to start a program (posix_spawn's
// errno); invalidFunction for one not mapped here.
DosError startError(int error);

// Nanoseconds on the monotonic clock (the process layer's clock).
using process::monotonicNanoseconds;

struct MachineState {
    struct Drive {
        std::string root;      // host folder of the drive's root, no '/' at the end but "/"
        std::string dosDir;    // current directory, "\" or "\FAX\IN", in capitals
        std::string hostDir;   // host path of dosDir
        std::string startDos;  // the start-up directory, kept so that its
        std::string startHost; // host folders are found as they were spelt
    };

    // What a full DOS path names on the host.
    struct Location {
        char drive = 0;
        std::string host;         // host path (existing spelling, capitals for new parts)
        bool parentFound = false; // every folder above the last component exists
        bool exists = false;      // the last component exists (as anything)
        bool lastEmpty = false;   // the path ends in a separator or is the root
        unsigned mode = 0;        // the mode after following links, when already known
    };

    std::map<char, Drive> drives;
    char current = 'C';
    std::map<int, Access> handles; // DOS handles are the host's descriptors
    std::vector<int> locks;        // descriptors of the locks held, to the end
    DosError lastError = DosError::none;

    // The keyboard: the controlling terminal, -1 when there is none.
    int keyboard = -1;
    bool ownKeyboard = false; // opened /dev/tty ourselves
    bool haveSavedMode = false;
    termios savedMode{};
    bool taken = false;
    struct sigaction savedInterrupt {};
    // SIGTERM, SIGHUP and SIGQUIT as they were before this machine caught them.
    struct sigaction savedEnding[3]{};
    bool catchingEnding = false;

    // Screen text gathered while standard output is redirected (see
    // PosixMachine::gatherOutput), not yet written.
    bool gathering = false;
    std::string gathered;

    // Why the last refusal came: the host's errno behind it, or the
    // machine's own reason; neither when the DOS error says it all.
    int lastSystemError = 0;
    const char* lastReason = nullptr;

    DosError fail(DosError error, DosError extended) {
        lastError = extended;
        lastSystemError = 0;
        lastReason = nullptr;
        return error;
    }
    DosError fail(DosError error) { return fail(error, error); }
    // A refusal of the host's: the DOS error its errno maps to (`otherwise`
    // for one not mapped), or a given one.
    DosError failErrno(int systemError, DosError otherwise) {
        return failWith(dosError(systemError, otherwise), systemError);
    }
    DosError failWith(DosError error, int systemError) {
        fail(error);
        lastSystemError = systemError;
        return error;
    }
    // A refusal of the machine's own, with its reason.
    DosError failBecause(DosError error, const char* reason) {
        fail(error);
        lastReason = reason;
        return error;
    }

    // The current directories, as dospath::resolve asks for them.
    std::optional<std::string> currentDirectoryOf(char drive) const;

    // The entry of a host folder that a DOS name (in capitals) finds, as
    // chooseEntry picks it: from the kept listing where it is watched, else
    // the exact spelling looked at first (its mode noted in `mode` where
    // that is no link) and a listing only when it is not there.
    std::optional<std::string> findEntry(const std::string& folder, const std::string& name,
                                         unsigned* mode = nullptr) const;

    // The entries of a host folder (nullptr, errno set, when it cannot be
    // read), kept for the lookups and searches after it: the dispatch loop
    // asks the fax folder the same questions pass after pass. A folder that
    // has to be listed a second time, or a large one, is watched where the
    // host can (inotify): its kept listing then follows what anyone
    // creates, renames or deletes in it for as long as the run lasts; an
    // event it cannot follow with certainty (the queue overflowed, the
    // folder itself moved or went) drops it for a fresh listing. Without a
    // watch it serves until this machine next runs a program or waits for
    // a key, and for 20 ms at most. What this machine makes or deletes
    // itself is applied to it at once.
    FolderListing* listing(const std::string& folder) const;
    // The kept listing of a folder when it is watched and still true (the
    // folder then exists and is a folder); nullptr otherwise.
    FolderListing* watchedListing(const std::string& folder) const;
    // This machine made or deleted the entry at a host path.
    void noteAdded(const std::string& hostPath) const;
    void noteRemoved(const std::string& hostPath) const;
    // A program has run: what it may have changed is looked at afresh.
    void programRan() const;
    // Time has passed (a wait for a key): the folders found are looked at
    // afresh, and an unwatched listing has aged.
    void timePassed() const;
    // Gives the watch's descriptor back (for a run out of descriptors);
    // false when there was none to give.
    bool releaseWatch() const;

    // Maps a full DOS path ("C:\FAX\X.REC") onto the host. invalidDrive for
    // a drive not in the table, pathNotFound for a network path or a text
    // that is no full path.
    DosError locate(std::string_view fullPath, Location& location) const;

  private:
    // Applies what the watch has seen since it was last asked; false when
    // the kept listing cannot follow it.
    bool catchUp() const;
    void dropListing() const;

    mutable std::optional<FolderListing> kept;
    mutable std::int64_t keptAt = 0; // monotonic nanoseconds
    mutable bool watching = false;   // the watch follows the kept listing's folder
    // The watch: an inotify descriptor (-1 when there is none yet or it
    // cannot be had) and the folder's watch in it.
    mutable int watchFd = -1;
    mutable int watchId = -1;
    mutable bool noWatch = false; // the host has none to give
    mutable std::string relist;   // the folder of the listing thrown away last
    // Each lookup of a path counts as one call; the watch is read once a
    // call, at the first look at the listing.
    mutable std::uint64_t calls = 0;
    mutable std::uint64_t caughtUp = 0;
    // The host folders that DOS folder paths ("C:\FAX") were found to be,
    // kept until a program runs or a key is awaited.
    mutable std::map<std::string, std::string, std::less<>> folders;

  public:
    // A call of the machine begins: changes made before it will be seen.
    void newCall() const { ++calls; }

    MachineState() = default;
    MachineState(const MachineState&) = delete;
    MachineState& operator=(const MachineState&) = delete;
    ~MachineState();
};

// Whether a break request is noted and not yet taken.
bool breakPending();

// Opens the keyboard terminal (and the break key's wake-up pipe) at
// start-up, and closes what was opened.
void openKeyboard(MachineState& state);
void closeKeyboard(MachineState& state);
// Catches SIGTERM, SIGHUP and SIGQUIT (those not ignored from the start):
// the terminal is put back (setTerminalRestore's bytes, the keyboard's
// mode) and the signal then ends the process as it would have. Released
// again with the dispositions found.
void catchEndingSignals(MachineState& state);
void releaseEndingSignals(MachineState& state);

// Writes the gathered screen text, if any: before anything waits or
// another process may write to the same stream.
void sendGathered(MachineState& state);

} // namespace posix

struct PosixMachine::State : posix::MachineState {};

// Signal dispositions and the mask as this process had them before the
// first machine changed anything; children get them back.
struct StartupSignals {
    struct sigaction interrupt {};
    struct sigaction quit {};
    struct sigaction fileSize {};
};
const StartupSignals& startupSignals();

} // namespace tolvane::host
