// The process of a program that works beside another system, such as the
// hooks a fax server calls: its own files by host path, its environment and
// folder before a machine exists, other programs with their output, and
// waiting. POSIX only; the run itself never uses these (it has the Machine).
#pragma once

#include "host/machine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::host::process {

// The system's text for the last error of a call below.
std::string lastErrorText();

// A whole file by host path; nullopt when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

// Bytes added at the end of a file (made when missing) in one write.
// Durable: on the disk before it returns (the file, and the folder of a
// file it made).
bool appendFile(const std::string& path, std::string_view bytes, bool durable = false);

// An entry of the process's environment; nullopt when it is not set.
std::optional<std::string> variable(const std::string& name);

// The process's environment entry set (replaced when it exists).
bool setEnvironment(const std::string& name, const std::string& value);

// The process's working folder; "" when it cannot be told.
std::string currentFolder();
bool enterFolder(const std::string& path);
// Whether a host path names a folder (a link to one included).
bool isFolder(const std::string& path);

// A new private folder under TMPDIR (or /tmp); nullopt when none can be made.
std::optional<std::string> makeTemporaryFolder();
// A file, or an empty folder, removed; false when it cannot be.
bool removeEntry(const std::string& path);

// A process that runs as the superuser takes on the user and the group
// that own `folder`, unless the superuser owns it too; any other process
// stays as it is. False, with the system's reason in lastErrorText(), when
// it cannot (it may then still be the superuser).
bool becomeOwnerOf(const std::string& folder);

// Leave the controlling terminal: the process starts a session of its own,
// so that the programs it starts have no terminal either.
void leaveTerminal();

struct Finished {
    bool started = false; // false: the program could not be started
    int status = 0;       // exit code; 128 + the signal that ended it
    std::string output;   // standard output and error, when captured
};

// Run a program (a host path, or a name looked for along PATH) with these
// arguments and wait for it. With `capture` its standard output and error
// come back in `output`; otherwise they are this process's.
Finished run(const std::string& program, const std::vector<std::string>& arguments, bool capture);

// While one lasts, this process's standard error, and so that of the
// programs it starts, goes to an unnamed temporary file of its own instead;
// end() puts standard error back and gives what was written meanwhile (at
// most 64 KiB of it). One that cannot be made catches nothing.
class ErrorCapture {
  public:
    ErrorCapture();
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;
    std::string end();

  private:
    int file_ = -1;
    int saved_ = -1;
    bool wasClosed_ = false;
};

// A line for the system log, as HylaFAX's own programs log: facility daemon
// (HylaFAX's default LogFacility), the process id beside the tag.
enum class LogLevel { info, warning, error };
void systemLog(const std::string& tag, LogLevel level, std::string_view line);
// Where systemLog() lines go instead of syslog while one is set (a test
// looks at them there); an empty one sends them to syslog again.
using SystemLogSink =
    std::function<void(const std::string& tag, LogLevel level, std::string_view line)>;
void setSystemLogSink(SystemLogSink sink);

// The local date and time.
DateTime localTime();

// Milliseconds on a clock that only goes forward, and a wait.
std::int64_t monotonicMilliseconds();
std::int64_t monotonicNanoseconds();
void sleepMilliseconds(int milliseconds);

} // namespace tolvane::host::process
