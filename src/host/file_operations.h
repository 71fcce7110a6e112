// Searches, deletions, renames, copies compared and syncs to the disk, with
// every refusal turned into the failure it stands for.
#pragma once

#include "host/machine.h"

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::host {

class OpenFileTable;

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

// Put a file in the place of another in one step (see Machine::replace):
// an existing file of the new name is replaced, never missing meanwhile.
// file-not-found (no such file), file-already-open, path-access (the new
// name is a folder or read-only), path-not-found.
void replaceFile(Machine& machine, const OpenFileTable& files, std::string_view from,
                 std::string_view to);

} // namespace tolvane::host
