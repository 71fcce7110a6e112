// An in-memory machine for tests: drives, directories and files with
// attributes, a scripted clock, keyboard, screen and command interpreter, and
// faults to inject (a full disk, no free handle, sharing violations, denied
// access, an old DOS version, failing hardware, too little memory to run a
// command, and a power cut after the k-th call, with what the disk loses of
// what was not synced), and locks that another process holds.
//
// What the disk holds for certain: each file has, besides the bytes reads
// see, its durable bytes, those it had at its last sync(); each folder has
// the changes of its entries made since its last sync(), in order: a file
// made by create(), createCopy() or lockFile() (or by a write through a
// handle whose file was removed meanwhile), a remove(), a rename() (one
// change of both folders when it moves a file between two, made durable by
// a sync of either, as a journal commits it), a replace() (one change too:
// a power cut leaves the file replaced or the one put in its place). sync() of a file makes its
// bytes durable, sync() of a folder its entry changes. What the set-up
// calls (writeFile, makeDirectory, ...) make is durable at once. A power
// cut, once restorePower() is called, loses what faults().powerLoss says
// of the rest.
#pragma once

#include "host/machine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::host {

struct Attributes {
    bool readOnly = false;
    bool hidden = false;
    bool system = false;
};

// Thrown by a MemoryMachine call once the power-cut budget is spent. It is
// not a failure of the program: nothing catches it but the test.
struct PowerCut {};

// What restorePower() takes from the disk after a cut (see there): nothing,
// everything not synced, or a random part of it.
enum class PowerLoss : std::uint8_t { none, unsynced, sectors };

// One pause as the machine saw it.
struct PauseRecord {
    std::optional<std::uint32_t> ticks;
    bool endedByKey = false;
};

class MemoryMachine : public Machine {
  public:
    // Starts with drive C (empty root), C current, C:\ its directory.
    MemoryMachine();
    ~MemoryMachine() override;

    // --- Setting up the disk (these calls are not counted, never fault) -----
    void addDrive(char drive);
    void makeDirectory(std::string_view fullPath); // parents made as needed
    void writeFile(std::string_view fullPath, std::string_view bytes, Attributes attributes = {});
    void setAttributes(std::string_view fullPath, Attributes attributes);
    void setCurrent(char drive, std::string_view directory); // "\FAX"
    void setCurrentDirectory(char drive, std::string_view directory);

    // --- Looking at the disk ------------------------------------------------
    std::optional<std::string> fileContents(std::string_view fullPath) const;
    bool fileExists(std::string_view fullPath) const;
    bool directoryExists(std::string_view fullPath) const;
    // Names in a directory (files and directories), in listing order.
    std::vector<std::string> listDirectory(std::string_view fullPath) const;
    // Every file on every drive with its contents, for whole-disk checks.
    std::map<std::string, std::string> allFiles() const;

    // --- Faults ----------------------------------------------------------------
    struct Faults {
        // Bytes the disk still takes, across all files; a write beyond it
        // takes what fits (a short count, as DOS does). nullopt: no limit.
        // Only growth of a file uses it; overwriting, cutting or deleting
        // gives nothing back.
        std::optional<std::uint64_t> freeBytes;
        // Handles the machine hands out at once (DOS error 4 beyond).
        int maxHandles = 20;
        // Full paths whose open is refused as a sharing / lock violation.
        std::set<std::string> sharingViolation;
        std::set<std::string> lockViolation;
        // Full paths (files or directories) to which access is denied.
        std::set<std::string> accessDenied;
        // Directories with no free entry for a new file.
        std::set<std::string> directoryFull;
        // A hardware fault on any call touching this drive (by letter),
        // currentDirectory() of that drive included.
        std::map<char, DosError> driveFault;
        // A hardware or sharing fault on read / write / close of a handle
        // opened on this full path.
        std::map<std::string, DosError> readFault;
        std::map<std::string, DosError> writeFault;
        std::map<std::string, DosError> closeFault;
        // What execute() answers instead of running (insufficientMemory,
        // fileNotFound ...), for the next call or every call. A refused
        // start runs nothing and adds no Execution.
        std::optional<DosError> executeError;
        bool executeErrorOnce = false;
        // After this many further calls to the Machine interface, the next
        // call throws PowerCut, and so does every call after it (except
        // while that throw unwinds the stack). nullopt: never.
        std::optional<std::uint64_t> powerCutAfter;
        // After this many further calls, a break request is noted (once),
        // as if Ctrl+C came at that moment. nullopt: never.
        std::optional<std::uint64_t> breakAfter;
        // What restorePower() loses, and the seed of its random choices
        // (sectors): the same seed on the same disk loses the same parts.
        PowerLoss powerLoss = PowerLoss::none;
        std::uint32_t powerLossSeed = 0;
        // Folders (full paths) whose files and entries a power loss leaves
        // as they are: a record kept beyond this disk, as the fax line's own
        // of what went out on the phone line.
        std::set<std::string> sparedByPowerLoss;
        // sync() checks its path and answers as ever, but makes nothing
        // durable.
        bool syncIgnored = false;
        DosVersion version;
    };
    Faults& faults() { return faults_; }

    // Calls made so far to the Machine interface (power-cut counting), and
    // write() calls that reached the disk with their sizes.
    std::uint64_t callCount() const { return calls_; }
    const std::vector<std::size_t>& writeSizes() const { return writeSizes_; }
    // The full paths sync() was given and took, in order, in capitals
    // (also while syncIgnored).
    const std::vector<std::string>& syncs() const { return syncs_; }

    // --- Power loss ----------------------------------------------------------------
    // The power comes back after a cut (this call is not counted and never
    // faults). The cut run's process is gone: no handle is open any more,
    // and powerCutAfter is cleared. The disk then loses, by
    // faults().powerLoss, of what was not synced (folders and files in
    // sparedByPowerLoss aside):
    //   none: nothing, as when the process is killed;
    //   unsynced: every folder's entry changes since its last sync are
    //     undone, latest first, then every file gets back its durable bytes
    //     (a file made and never synced is empty);
    //   sectors: each folder undoes a random number of its latest unsynced
    //     entry changes (none up to all, latest first); then each file keeps
    //     a random part of the 512-byte sectors written since its last sync
    //     and keeps the size as written, a lost sector holding the durable
    //     bytes where the durable file reached and NUL bytes beyond (as a
    //     journaling file system shows a file whose size was committed and
    //     its data not). The choices are drawn from powerLossSeed.
    // An undo that no longer applies (the file was moved on by a change
    // that is kept, its name is taken again) is passed over, so the disk
    // stays whole. Call it once the test has caught PowerCut: what
    // destructors did while the cut unwound is lost as well. Afterwards
    // everything on the disk is durable.
    void restorePower();

    // --- Clock --------------------------------------------------------------------
    // The fixed time now() gives, or a function called at each reading. A
    // file written is stamped with the time the clock last gave (the fixed
    // time, or now()'s last answer): writing never reads the clock itself.
    void setClock(const DateTime& now);
    void setClock(std::function<DateTime()> clock);

    // --- Console ------------------------------------------------------------------
    void setStdinIsConsole(bool value) { stdinConsole_ = value; }
    void setStdoutIsConsole(bool value) { stdoutConsole_ = value; }
    // Everything written to standard output.
    const std::string& output() const { return output_; }
    void clearOutput() { output_.clear(); }
    // Scripted keyboard: each entry ends the pause with that ordinal (0 is
    // the first pause) by a key; breakDuringPause ends it by a break request.
    void keyDuringPause(int pauseIndex);
    void breakDuringPause(int pauseIndex);
    // A break request noted at once (as if Ctrl+C came between two steps).
    void requestBreak() { breakRequested_ = true; }
    const std::vector<PauseRecord>& pauses() const { return pauses_; }
    bool keyboardTaken() const { return keyboardTaken_; }
    int keysRead() const { return keysRead_; }
    int keyboardFlushes() const { return flushes_; }
    // The answer to queryCursor() (nullopt: the console does not answer).
    void setCursorAnswer(std::optional<CursorPosition> answer) { cursorAnswer_ = answer; }

    // --- Locks ----------------------------------------------------------------------
    // Another process holds the lock on this file: a lockFile() of it waits
    // until that process ends, after `meanwhile` (what it does first, on
    // this machine's disk). breakDuringLockWait(): the next wait is ended by
    // a break request instead, and the other process keeps the lock.
    void lockElsewhere(std::string_view fullPath,
                       std::function<void(MemoryMachine&)> meanwhile = {});
    void breakDuringLockWait() { breakDuringLockWait_ = true; }
    // Whether this machine's runs took the lock (a run holds it to its end;
    // the next run on the same machine takes it again at once).
    bool holdsLock(std::string_view fullPath) const;
    int lockWaits() const { return lockWaits_; }

    // --- Command interpreter --------------------------------------------------
    struct Execution {
        std::string program;
        std::vector<std::string> arguments;
        std::string directory; // the current directory of the current drive, "C:\FAX"
        bool keyboardTaken;    // whether the program still held the keyboard
    };
    const std::vector<Execution>& executions() const { return executions_; }
    // What runs when execute() starts a program: it may use this machine as
    // the child would (read SEND.BAT, copy files ...). Returns the exit code.
    // Without one, execute() succeeds and does nothing.
    using ProgramHandler = std::function<int(MemoryMachine& machine, std::string_view program,
                                             const std::vector<std::string>& arguments)>;
    void setProgramHandler(ProgramHandler handler) { handler_ = std::move(handler); }
    void setEnvironment(std::vector<std::string> entries) { environment_ = std::move(entries); }
    // Programs findProgram() knows, by bare name in capitals -> what it
    // answers; canStart() knows them and every file on the disk.
    void addProgram(std::string_view name, std::string_view path);

    // --- Machine ------------------------------------------------------------------
    DosVersion dosVersion() override;
    std::vector<std::string> environment() override;
    char currentDrive() override;
    bool driveExists(char drive) override;
    DosError currentDirectory(char drive, std::string& directory) override;
    DosError changeDirectory(std::string_view path) override;
    DosError open(std::string_view fullPath, Access access, Sharing sharing,
                  Handle& handle) override;
    DosError create(std::string_view fullPath, Handle& handle) override;
    DosError createCopy(std::string_view fullPath, std::string_view original,
                        Handle& handle) override;
    DosError read(Handle handle, std::span<char> buffer, std::size_t& count) override;
    DosError write(Handle handle, std::span<const char> bytes, std::size_t& count) override;
    DosError seek(Handle handle, std::int64_t offset, SeekFrom from,
                  std::int64_t& position) override;
    DosError close(Handle handle) override;
    DosError extendedError() override;
    DosError findFirst(std::string_view fullPattern, FileSearch& search) override;
    DosError listEntries(std::string_view fullPattern,
                         std::vector<DirectoryEntry>& entries) override;
    DosError remove(std::string_view fullPath) override;
    DosError rename(std::string_view fromFullPath, std::string_view toFullPath) override;
    DosError replace(std::string_view fromFullPath, std::string_view toFullPath) override;
    DosError sync(std::string_view fullPath) override;
    DosError commit(Handle handle) override;
    DosError lockFile(std::string_view fullPath) override;
    DateTime now() override;
    DosError execute(std::string_view program, std::span<const std::string> arguments,
                     int& exitStatus) override;
    std::optional<std::string> findProgram(std::string_view name) override;
    bool canStart(std::string_view program) override;
    bool stdinIsConsole() override;
    bool stdoutIsConsole() override;
    void takeKeyboard() override;
    void releaseKeyboard() override;
    bool takeBreakRequest() override;
    void flushKeyboard() override;
    bool waitForKey(std::optional<std::uint32_t> ticks) override;
    void readKey() override;
    void writeOutput(std::string_view bytes) override;
    std::optional<CursorPosition> queryCursor() override;
    void setTerminalRestore(std::string_view bytes) override { terminalRestore_ = bytes; }
    // No host lies behind this machine.
    std::string hostPath(std::string_view) override { return {}; }
    std::string errorText() override;
    void writeDiagnostic(std::string_view line) override;

    // What the program wrote to standard error, each line with its line end,
    // and what it last asked to be sent should a signal end it.
    const std::string& diagnostics() const { return diagnostics_; }
    const std::string& terminalRestore() const { return terminalRestore_; }

  private:
    struct Disk;
    struct Move;
    DosError placeMove(std::string_view fromFullPath, std::string_view toFullPath, Move& move);
    class Search;
    void count(); // one Machine call: power-cut accounting
    std::unique_ptr<Disk> disk_;
    Faults faults_;
    std::uint64_t calls_ = 0;
    std::vector<std::size_t> writeSizes_;
    std::vector<std::string> syncs_;
    std::function<DateTime()> clock_;
    DateTime lastReading_; // what the clock gave last, for the files written
    bool stdinConsole_ = true;
    bool stdoutConsole_ = true;
    std::string output_;
    std::set<int> keyPauses_;
    std::set<int> breakPauses_;
    std::vector<PauseRecord> pauses_;
    bool breakRequested_ = false;
    bool keyboardTaken_ = false;
    int keysRead_ = 0;
    int flushes_ = 0;
    std::optional<CursorPosition> cursorAnswer_;
    std::vector<Execution> executions_;
    ProgramHandler handler_;
    std::vector<std::string> environment_;
    std::map<std::string, std::string> programs_;
    std::string diagnostics_;
    std::string terminalRestore_;
    std::map<std::string, std::function<void(MemoryMachine&)>> lockedElsewhere_;
    std::set<std::string> locksHeld_;
    bool breakDuringLockWait_ = false;
    int lockWaits_ = 0;
};

} // namespace tolvane::host
