// The sender list as tolvane-senders keeps it: read by the screening's own
// reader (input/station.h), each entry with the bytes it stands in, and
// edited in place, so that everything else in the file stays as it was:
// the line ends, the quotes, the EOF and every byte after it.
#pragma once

#include "host/machine.h"
#include "host/open_file_table.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::senders {

// One entry as the screening reads it, and where it lies in the file: from
// the first byte its read takes (blanks before it included) to the first
// byte of the field after it.
struct Entry {
    std::string value;
    std::size_t start = 0;
    std::size_t end = 0;
};

struct SenderList {
    std::string path;  // full DOS path
    std::string bytes; // the whole file
    // The entries the screening reads: up to the EOF, or as many as it
    // reaches when there is none among them.
    std::vector<Entry> entries;
    // An EOF ends them: within the reach, or right after a full list.
    bool endedAtEof = false;
    // Where the part that is no entry begins: the EOF's field, or the
    // first byte past the reach. It is kept as it stands.
    std::size_t rest = 0;
    // Past the reach: whether any field follows that the screening never
    // reads (an EOF alone counts as none).
    bool fieldsPastReach = false;
};

// The list at a full path, read as the screening reads it. A list the
// screening cannot read (missing, ending without its EOF, a field too
// long) fails as a run would (failure::Failure).
SenderList readSenderList(host::Machine& machine, host::OpenFileTable& files,
                          const std::string& fullPath);

// Why no fax record can carry the text as its sender's identifier (more
// than its width, a byte the record's identifier never holds: a comma, a
// double quote, a control byte or one above 7Eh), so that an entry of it
// never screens a fax out, or why it is no entry at all (EOF ends the
// list); empty when it can be an entry.
std::string entryProblem(std::string_view id);

// The entry as a line of the list: the text and CR LF, in double quotes
// only where a blank at an end would be lost without them (an empty text
// is an empty line, which screens the faxes with no identifier).
std::string entryLine(std::string_view id);

// The list's bytes with these entries added after the last one, before
// the EOF, each on a line of its own.
std::string withAdded(const SenderList& list, const std::vector<std::string>& ids);

// The list's bytes without the entries at these indices (ascending). An
// entry that ends a line after others on it takes the comma before it
// along and leaves the line end, so that the line still ends where it did.
std::string withRemoved(const SenderList& list, const std::vector<std::size_t>& indices);

// The entries a list of these bytes would hold, as the screening would read
// them, compared with `expected`: true when it reads those entries and
// keeps the rest (the EOF and everything after it, or what follows the
// reach) as `rest` of the old list. `cameIn` counts the entries beyond
// `expected` that a list without its EOF now reads from past the old reach.
bool readsAs(const SenderList& written, const SenderList& old,
             const std::vector<std::string>& expected, std::size_t& cameIn);

} // namespace tolvane::senders
