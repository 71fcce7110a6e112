// Host services: the operations the run performs on the machine, with every
// refusal turned into the failure it stands for (raiseFailure never returns).
#pragma once

#include "failure/failure.h"
#include "host/machine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::host {

class OpenFileTable;

// Thrown by endRun(); caught only at the run's entry, which then writes out
// and closes every open file, hands back the keyboard and returns the code.
struct RunEnd {
    int exitCode;
};

// What a failure about a path was doing, and where, for its diagnostic
// line: the full path when the path resolves (else the text as given),
// where it lies on the host, and, when the machine refused the last call,
// the machine's reason. Changes nothing and never fails.
failure::Detail detailOf(Machine& machine, std::string_view doing, std::string_view path,
                         bool refused);

// One line for the operator on standard error, as the run's own failures
// give it: "PROGRAM: HEADLINE: DOING PATH (HOST PATH): REASON" (see
// detailOf; the parts that are empty left out; a reason given stands for
// the machine's). For the stand-in programs.
void tellOperator(Machine& machine, std::string_view program, std::string_view headline,
                  std::string_view doing, std::string_view path, bool refused,
                  std::string_view reason = {});

// The path rules. bad-file-name, device-unavailable. `doing` says what the
// path was for, should it fail ("opening the sender list").
std::string resolvePath(Machine& machine, std::string_view path, std::string_view doing = {});

// The path rules for a path that names one file to open: an empty path is
// bad-file-name-or-number, a wildcard bad-file-name.
std::string resolveFilePath(Machine& machine, std::string_view path, std::string_view doing = {});

// Make a directory current on the drive it names; the current drive never
// changes. Gives the full path of the directory now current there
// ("C:\BGFAX\FAX"), which a later change can use to come back to it.
// path-access, path-not-found.
std::string changeDirectory(Machine& machine, std::string_view path);

// The bare name of the first normal file matching the pattern, or "" when
// none does (a folder that does not exist holds none). Fails for the path
// rules and for every other refusal of the search: too-many-files,
// path-access, hardware faults.
std::string firstMatch(Machine& machine, std::string_view pattern);

// The bare names of every normal file matching the pattern, in the
// order of the search (none for a folder that does not exist). Fails as
// firstMatch() does.
std::vector<std::string> allMatches(Machine& machine, std::string_view pattern);

// Put a file or a folder on the disk as it stands (see Machine::sync): a
// copy before its original goes, a folder after an entry was made or
// renamed in it. `doing` says what for ("keeping the fax"). file-not-found,
// path-not-found, hardware faults as they come.
void syncToDisk(Machine& machine, std::string_view path, std::string_view doing);

// The station's lock file in the fax folder.
inline constexpr std::string_view stationLockName = "TOLVANE.LCK";

// One run at a time on a station: take the lock on TOLVANE.LCK in the fax
// folder, the folder resolved as changeDirectory() would make it current
// now, and hold it until the process ends, waiting while another run holds
// it. A break request ends the wait (the run then ends at its next poll).
// A fax folder that does not exist, or a text that names none, takes no
// lock: the run fails at its change to that folder before it changes
// anything there. Any other refusal fails as an open does (too-many-files,
// path-access, ...).
void lockStation(Machine& machine, std::string_view faxDirectory);

// Delete every normal file matching the pattern. file-not-found,
// file-already-open, path-access.
void deleteMatching(Machine& machine, const OpenFileTable& files, std::string_view pattern);

// How a copy stands to its original (two paths without wildcards): no
// such copy, the same bytes, the first part of them only (a copy cut
// short), or other bytes. A missing original is file-not-found; any other
// refusal fails as opening or reading a file does.
enum class Copy { absent, whole, cutShort, other };
Copy compareCopy(Machine& machine, std::string_view original, std::string_view copy);

// Give a file a new name; an existing file of that name is never replaced.
// file-not-found (no such file), file-already-open, path-access (the new
// name is taken), path-not-found.
void renameFile(Machine& machine, const OpenFileTable& files, std::string_view from,
                std::string_view to);

// The command interpreter runCommand starts: the first COMSPEC entry (in
// capitals), or else COMMAND.COM in the root of the current drive; `named`
// tells which.
std::string interpreter(Machine& machine, bool& named);

// Run a command through the interpreter ("/C" and the command), wait, and
// give the interpreter's exit status (a program ended by a signal counts
// as one that failed: never 0). The keyboard is handed back around it.
// illegal-function-call, out-of-memory.
int runCommand(Machine& machine, std::string_view command);

// "MM-DD-YYYY" and "HH:MM:SS" (rounded to the nearest second).
std::string dateText(Machine& machine);
std::string timeText(Machine& machine);
std::string dateText(const DateTime& now);
std::string timeText(const DateTime& now);

// Ticks of the 18.2 Hz timer for a pause of n seconds; nullopt for no limit.
std::optional<std::uint32_t> pauseTicks(std::int32_t seconds);
// Wait n seconds or until a key arrives (the key stays unread).
void pause(Machine& machine, std::int32_t seconds);

// End the run with an exit code (low 8 bits). Never returns.
[[noreturn]] void endRun(int exitCode);

} // namespace tolvane::host
