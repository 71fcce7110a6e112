// The machine: the one narrow interface between the program and the system
// it runs on, in the system's own (DOS) terms.
//
// Everything above src/host/ reaches files, directories, the clock, the
// keyboard, the screen and the command interpreter only through a Machine.
// There are two: PosixMachine (posix_machine.h), which maps DOS drives,
// names, attributes and errors onto a POSIX host, and MemoryMachine
// (memory_machine.h), an in-memory disk with injectable faults for tests.
//
// Calls report failure by returning a DosError, as DOS services do; they never
// throw (except MemoryMachine's simulated power cut). Turning an error into a
// failure of the program is the business of the layer above (the services
// beside it: path_resolution.h, file_operations.h and the rest; the readers
// and writers). All paths given to a machine are full DOS paths
// as resolvePath() makes them ("C:\FAX\SEND.BAT"), except where stated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::host {

// DOS error codes, as function 59h (get extended error) reports them.
enum class DosError : std::uint16_t {
    none = 0x00,
    invalidFunction = 0x01,
    fileNotFound = 0x02,
    pathNotFound = 0x03,
    tooManyOpenFiles = 0x04,
    accessDenied = 0x05,
    invalidHandle = 0x06,
    insufficientMemory = 0x08,
    invalidDrive = 0x0F,
    notSameDevice = 0x11,
    noMoreFiles = 0x12,
    // Hardware faults. DOS raises these as critical errors; the program
    // fails them, so they come back here as ordinary errors.
    writeProtected = 0x13,
    unknownUnit = 0x14,
    driveNotReady = 0x15,
    crcError = 0x17,
    seekError = 0x19,
    unknownMedia = 0x1A,
    sectorNotFound = 0x1B,
    writeFault = 0x1D,
    readFault = 0x1E,
    generalFailure = 0x1F,
    // Extended errors behind accessDenied.
    sharingViolation = 0x20,
    lockViolation = 0x21,
    // Directory full: no free entry to create a file.
    cannotMake = 0x52,
};

// DOS handle of an open file.
using Handle = int;

// append: reading and writing, where every write lands at the end of the
// file as it is at that moment, in one piece, whatever the position was
// (another process appending at the same time cannot write over it).
enum class Access : std::uint8_t { read, write, readWrite, append };

// Sharing mode of an open (function 3Dh, bits 4-6).
enum class Sharing : std::uint8_t { compatibility = 0x00, denyNone = 0x40 };

enum class SeekFrom : std::uint8_t { start = 0, current = 1, end = 2 };

struct DosVersion {
    int major = 6;
    int minor = 22;
};

struct DateTime {
    int year = 2000;    // 1980..2099
    int month = 1;      // 1..12
    int day = 1;        // 1..31
    int hour = 0;       // 0..23
    int minute = 0;     // 0..59
    int second = 0;     // 0..59
    int hundredths = 0; // 0..99
};

// A file a directory search found, as functions 4Eh/4Fh put it in the DTA.
struct FoundFile {
    std::string name; // NAME.EXT, or NAME when there is no extension
    // When it was last written, in local time and as DOS keeps it: to two
    // seconds (the second even, hundredths 0); a time before 1980 reads
    // 1980-01-01 00:00:00, one after 2099 reads 2099-12-31 23:59:58.
    DateTime written;
};

// A date and time as a directory entry keeps it (FoundFile::written).
inline DateTime fileTime(DateTime time) {
    if (time.year < 1980) return DateTime{1980, 1, 1, 0, 0, 0, 0};
    if (time.year > 2099) return DateTime{2099, 12, 31, 23, 59, 58, 0};
    time.second -= time.second % 2;
    time.hundredths = 0;
    return time;
}

// A directory search between findFirst() and its next(), in the shape of a
// directory iterator: the caller sees the file found, the rest is the
// machine's own. A search belongs to the machine that started it and must
// not outlive it; one never started has no file and no next. What changes
// in the folder while a search goes on (a match removed, a file made) may
// or may not show in the matches still to come.
class FileSearch {
  public:
    // A machine's side of a search: the matches, one by one.
    class Source {
      public:
        virtual ~Source() = default;
        // The next match into `found`; noMoreFiles when none is left, or
        // another error as the machine's findFirst() gives them.
        virtual DosError next(FoundFile& found) = 0;
    };

    FileSearch() = default;
    // A machine's findFirst() sets its own source here, then takes next().
    explicit FileSearch(std::unique_ptr<Source> source) : source_(std::move(source)) {}

    // The file found last; an empty name when there is none.
    const FoundFile& operator*() const { return found_; }
    const FoundFile* operator->() const { return &found_; }

    // Function 4Fh: on to the next match. noMoreFiles when none is left;
    // after any error the file found is empty.
    DosError next() {
        if (!source_) {
            found_ = FoundFile{};
            return DosError::noMoreFiles;
        }
        const DosError error = source_->next(found_);
        if (error != DosError::none) found_ = FoundFile{};
        return error;
    }

  private:
    std::unique_ptr<Source> source_;
    FoundFile found_;
};

// One entry of a directory with its DOS attributes, as a search with every
// attribute bit set (function 4Eh with attribute 16h) gives it.
struct DirectoryEntry {
    std::string name; // NAME.EXT, or NAME
    bool directory = false;
    bool readOnly = false;
    bool hidden = false;
    bool system = false;
};

struct CursorPosition {
    int row = 1;    // 1..25
    int column = 1; // 1..80
};

class Machine {
  public:
    virtual ~Machine() = default;

    // --- System --------------------------------------------------------
    virtual DosVersion dosVersion() = 0;
    // The environment, as NAME=VALUE entries in the system's order.
    virtual std::vector<std::string> environment() = 0;

    // --- Drives and directories -----------------------------------------
    // The current drive, a capital letter.
    virtual char currentDrive() = 0;
    // Whether the letter (a capital) names a drive of this machine.
    virtual bool driveExists(char drive) = 0;
    // The current directory of a drive, with a leading backslash and in
    // capitals ("\" or "\BGFAX\FAX"); invalidDrive for a drive it lacks.
    virtual DosError currentDirectory(char drive, std::string& directory) = 0;
    // Function 3Bh: the text is taken as it stands (the system parses it:
    // an optional drive, relative to that drive's current directory). Sets
    // the current directory of the drive it names; the current drive never
    // changes. pathNotFound for no such directory or a malformed text,
    // accessDenied where access is refused, hardware faults as they come.
    virtual DosError changeDirectory(std::string_view path) = 0;

    // --- Files -------------------------------------------------------------
    // Function 3Dh: open an existing file. On accessDenied, extendedError()
    // tells a sharing or lock violation from other refusals. For reading,
    // the path may also be what findProgram() gave (a batch file found
    // along PATH, on a POSIX host a host path).
    virtual DosError open(std::string_view fullPath, Access access, Sharing sharing,
                          Handle& handle) = 0;
    // Function 3Ch: create (or cut to zero) an ordinary file, open for
    // reading and writing. cannotMake when the directory has no free entry.
    virtual DosError create(std::string_view fullPath, Handle& handle) = 0;
    // create() for a copy of the file at `original` (a full DOS path, or a
    // host path as open() takes one for reading): where the host keeps
    // access rights, the file gets those of the original, less what the
    // host withholds from new files (the umask), so a copy is never open
    // to more users than what it copies; its owner may always read and
    // write it. An original that cannot be looked at gives the rights of
    // create(). Refusals as create() gives them.
    virtual DosError createCopy(std::string_view fullPath, std::string_view original,
                                Handle& handle) = 0;
    // Function 3Fh. count == 0 at the end of the file.
    virtual DosError read(Handle handle, std::span<char> buffer, std::size_t& count) = 0;
    // Function 40h. Fewer bytes written than given, without an error, means
    // the disk is full; the position is then just past the bytes taken. A
    // write of zero bytes cuts the file at the position.
    virtual DosError write(Handle handle, std::span<const char> bytes, std::size_t& count) = 0;
    // Function 42h.
    virtual DosError seek(Handle handle, std::int64_t offset, SeekFrom from,
                          std::int64_t& position) = 0;
    // Function 3Eh.
    virtual DosError close(Handle handle) = 0;
    // Function 59h: the extended error of the last call that failed.
    virtual DosError extendedError() = 0;

    // --- Directory services ---------------------------------------------
    // Function 4Eh with attribute 0: normal files only (no directory,
    // volume label, hidden or system entry). The pattern is a full path whose
    // last component may hold * and ?; names match regardless of letter case.
    // Starts `search` anew on its first match (search.next() gives the
    // others, function 4Fh); noMoreFiles (or fileNotFound) when nothing
    // matches, pathNotFound when the directory does not exist, accessDenied
    // where it cannot be read, hardware faults as they come. Each match
    // comes with its name and the time it was last written.
    virtual DosError findFirst(std::string_view fullPattern, FileSearch& search) = 0;
    // Every entry matching the pattern (a full path whose last component may
    // hold * and ?), directories, hidden and system files included, with its
    // attributes, in the order a search (findFirst) would give them; for
    // looking at a station, never for the run's own searches. pathNotFound
    // when the directory does not exist.
    virtual DosError listEntries(std::string_view fullPattern,
                                 std::vector<DirectoryEntry>& entries) = 0;
    // Function 41h. accessDenied for a read-only file.
    virtual DosError remove(std::string_view fullPath) = 0;
    // Function 56h: give a file a new name, in the same or another
    // directory of its drive. An existing entry of the new name is never
    // replaced: accessDenied, as for a directory given as the file.
    // fileNotFound when there is no such file, pathNotFound for a missing
    // directory, notSameDevice across drives.
    virtual DosError rename(std::string_view fromFullPath, std::string_view toFullPath) = 0;
    // A file put in the place of another of its drive in one step (DOS has
    // no such call; the host's rename has): whoever opens the name finds
    // the file it held or the one put there, never neither, and after a
    // power cut before the folder is synced, the one or the other whole.
    // A missing `to` is made, as by rename(). Where the host keeps links
    // and `to` is one, the file it leads to is replaced and the link stays;
    // that file's own folder is then synced by this call. accessDenied
    // when `to` is a folder or read-only, or `from` a folder; fileNotFound
    // when there is no `from`, pathNotFound for a missing folder,
    // notSameDevice across drives (or host file systems).
    virtual DosError replace(std::string_view fromFullPath, std::string_view toFullPath) = 0;

    // --- Durability -----------------------------------------------------------
    // The file or folder at a full path reaches the disk as it stands now:
    // a file's bytes and size, a folder's entries (what was created,
    // deleted or renamed in it). Returns once the disk has it, so that a
    // power cut after the call loses none of it; before, the system may
    // lose any part. Needs no open handle and changes nothing else.
    // fileNotFound or pathNotFound when the path names nothing, hardware
    // faults (writeFault, ...) when the disk could not take it.
    virtual DosError sync(std::string_view fullPath) = 0;
    // Function 68h: the same for the file open under a handle, through that
    // handle (no other descriptor needed). invalidHandle for one not open.
    virtual DosError commit(Handle handle) = 0;

    // --- Locks --------------------------------------------------------------
    // An exclusive lock on a file, made empty when it is missing and never
    // deleted, held until this process ends (it dies with the process,
    // however that ends). While another process holds it, waits in the
    // system without using the processor. A break request ends the wait:
    // the answer is none all the same, the lock is not held, and the
    // request stays noted for takeBreakRequest(), so the run ends at its
    // next poll. pathNotFound when the folder does not exist, refusals of
    // the open as open() and create() give them.
    virtual DosError lockFile(std::string_view fullPath) = 0;

    // --- Clock -------------------------------------------------------------
    // The local date and time, read anew at each call.
    virtual DateTime now() = 0;

    // --- Command interpreter ---------------------------------------------
    // Function 4Bh: start a program and wait for it to end. The program is
    // the text of a COMSPEC entry or a name that findProgram() gave: a full
    // DOS path, or on a POSIX host also a host path. The arguments are what
    // the program receives one by one (the interpreter gets "/C" and the
    // command; a DOS command tail is their join with blanks). The child gets
    // a copy of the environment and the current directory, and the open
    // files of the program stay open. insufficientMemory when there is too
    // little memory to start it, any other error (fileNotFound, ...) when it
    // cannot be started at all. exitStatus receives the child's exit code
    // (the program itself never looks at it; the interpreter does).
    virtual DosError execute(std::string_view program, std::span<const std::string> arguments,
                             int& exitStatus) = 0;
    // Find an external program by bare name, letter case not mattering: in
    // the current directory, then along PATH. A name without extension also
    // finds NAME.COM, NAME.EXE and NAME.BAT. The answer is what execute()
    // takes (the interpreter runs a .BAT itself); empty when there is none.
    virtual std::optional<std::string> findProgram(std::string_view name) = 0;
    // Whether execute() finds a program to start under that text (a full
    // DOS path, or on a POSIX host also a host path); changes nothing.
    virtual bool canStart(std::string_view program) = 0;

    // --- Keyboard, break and timer ------------------------------------------
    // Whether standard input / standard output is the console (not
    // redirected).
    virtual bool stdinIsConsole() = 0;
    virtual bool stdoutIsConsole() = 0;
    // Take the keyboard and break handling for the program (terminal in
    // non-canonical mode without echo, break requests noted), or hand the
    // keyboard back to the system as found at start-up. Both may be called
    // again. From the first take on, a break request (SIGINT) is noted until
    // the process ends, also while the keyboard is handed back and after a
    // request is already pending: it never ends the process. A program that
    // execute() starts gets the system's own break handling.
    virtual void takeKeyboard() = 0;
    virtual void releaseKeyboard() = 0;
    // Whether a break was requested since the last call; clears the note.
    virtual bool takeBreakRequest() = 0;
    // Empty the keyboard buffer.
    virtual void flushKeyboard() = 0;
    // Wait until a key arrives or, when ticks is given, that many ticks of
    // the 18.2 Hz timer have passed, whichever is first; a break request
    // also ends the wait. The key is not read: it stays in the buffer. Keys
    // already waiting when the call began do not end it. Blocks in the
    // system; never spins. Returns true when a key (or break) ended it.
    virtual bool waitForKey(std::optional<std::uint32_t> ticks) = 0;
    // Wait for one key and read it.
    virtual void readKey() = 0;

    // --- Screen ---------------------------------------------------------------
    // Bytes to standard output, as they stand.
    virtual void writeOutput(std::string_view bytes) = 0;
    // Ask the console where its cursor is (after a command has run); empty
    // when it does not answer.
    virtual std::optional<CursorPosition> queryCursor() = 0;
    // Bytes that put the terminal back as it was found (scrolling region,
    // colours), sent when a signal that ends the process (SIGTERM, SIGHUP,
    // SIGQUIT) arrives, before the terminal's modes are restored and the
    // signal takes its course; empty for none. Only the first 64 bytes count.
    virtual void setTerminalRestore(std::string_view bytes) = 0;

    // --- Diagnostics ----------------------------------------------------------
    // These serve the operator's messages only: they change nothing and
    // never fail.
    // Where a full DOS path lies on the host; empty when the machine cannot
    // tell (a drive it lacks, or no host behind it).
    virtual std::string hostPath(std::string_view fullPath) = 0;
    // Why the last call that failed was refused, in the system's own words
    // where it has them ("No such file or directory").
    virtual std::string errorText() = 0;
    // One line to standard error (the line end is added).
    virtual void writeDiagnostic(std::string_view line) = 0;
};

} // namespace tolvane::host
