// The POSIX machine's own state and the helpers its source files share:
// the drive table, the open handles, the terminal and signal state, the
// folder cache, and the mapping of DOS names onto host entries. Only src/host/posix_*.cpp include
// this.
#pragma once

#include "host/host_process.h"
#include "host/posix_folder_cache.h"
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

// What a reading of a host folder gives, one by one.
class FolderReader {
  public:
    virtual ~FolderReader() = default;
    // The folder's size as the host gives it, before its names: room for
    // them can be made at once (a host keeps 16 bytes or more of a name).
    virtual void sized(std::size_t bytes) = 0;
    virtual void take(std::string_view name) = 0;
};
// Reads the names in a host folder, "." and ".." left out; false (errno
// set) when the folder cannot be read.
bool readFolder(const std::string& folder, FolderReader& reader);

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

// The keyboard terminal and the signals the machine catches: what it
// took over, and what it gives back when it lets go.
struct TerminalState {
    // The keyboard: the controlling terminal, -1 when there is none.
    int keyboard = -1;
    bool ownKeyboard = false; // opened /dev/tty ourselves
    bool haveSavedMode = false;
    termios savedMode{};
    bool taken = false; // the keyboard and the break key are the program's
    // SIGTERM, SIGHUP and SIGQUIT as they were before this machine caught them.
    struct sigaction savedEnding[3]{};
    bool catchingEnding = false;
};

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

    TerminalState terminal;
    // The folders looked at, kept between calls; each lookup of a path
    // (locate) and each step of a search begins a call of it.
    FolderCache cache;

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
                                         unsigned* mode = nullptr);

    // Maps a full DOS path ("C:\FAX\X.REC") onto the host. invalidDrive for
    // a drive not in the table, pathNotFound for a network path or a text
    // that is no full path.
    DosError locate(std::string_view fullPath, Location& location);

    MachineState() = default;
    MachineState(const MachineState&) = delete;
    MachineState& operator=(const MachineState&) = delete;
    ~MachineState() = default;
};

// Whether a break request is noted and not yet taken.
bool breakPending();

// Opens the keyboard terminal (and the break key's wake-up pipe) at
// start-up, and closes what was opened.
void openKeyboard(TerminalState& terminal);
void closeKeyboard(TerminalState& terminal);
// Catches SIGTERM, SIGHUP and SIGQUIT (those not ignored from the start):
// the terminal is put back (setTerminalRestore's bytes, the keyboard's
// mode) and the signal then ends the process as it would have. Released
// again with the dispositions found.
void catchEndingSignals(TerminalState& terminal);
void releaseEndingSignals(TerminalState& terminal);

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
