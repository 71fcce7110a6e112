/*
 * Splits a sender list into entries with their exact byte ranges, and builds changed copies of the
 * file's bytes from those ranges. Reading walks the fields first and loads the raw bytes
 * afterwards, so the offsets index into those bytes. The edits write nothing: they splice the old
 * bytes into a new string. The caller writes that string to a scratch file, reads it back the same
 * way, and has the two lists compared before the old file is replaced.
 */
#include "senders/sender_list.h"

#include "failure/failure.h"
#include "host/failure_detail.h"
#include "host/whole_file.h"
#include "input/field_reader.h"
#include "input/station.h"

#include <algorithm>
#include <cstdio>

namespace tolvane::senders {

namespace {

using failure::Failure;
using failure::FailureKind;

std::size_t offsetOf(const input::FieldReader& reader) {
    return static_cast<std::size_t>(reader.offset());
}

// The bytes of the line end that ends an entry (CR LF, or a CR alone);
// 0 when a comma ends it, or nothing (the next field follows at once).
std::size_t lineEndOf(std::string_view bytes, const Entry& entry) {
    const std::string_view span = bytes.substr(entry.start, entry.end - entry.start);
    if (span.ends_with("\r\n")) return 2;
    if (span.ends_with('\r')) return 1;
    return 0;
}

bool endsWithComma(std::string_view bytes, const Entry& entry) {
    // An empty span has no last byte; without the first test, an entry with end 0 would index
    // before the start.
    return entry.end > entry.start && bytes[entry.end - 1] == ',';
}

} // namespace

SenderList readSenderList(host::Machine& machine, host::OpenFileTable& files,
                          const std::string& fullPath) {
    SenderList list;
    list.path = fullPath;
    input::FieldReader reader(machine, files, input::senderListRole);
    reader.openPlain(fullPath);
    input::SenderListScan scan(reader);
    // Each entry starts where the one before ended, so the ranges leave no gaps.
    // "AB,CD\r\nEOF\r\n" gives AB 0 to 3, CD 3 to 7, and `rest` 7.
    std::size_t at = offsetOf(reader);
    while (const std::optional<std::string_view> value = scan.next()) {
        const std::size_t end = offsetOf(reader);
        list.entries.push_back({std::string(*value), at, end});
        at = end;
    }
    list.endedAtEof = scan.endedAtEof();
    // Not the reader's offset: after an EOF that is already beyond the EOF field, while `at` still
    // marks its first byte.
    list.rest = at;
    std::size_t read = offsetOf(reader);
    if (!list.endedAtEof) {
        // A full list's EOF is past the reach, where the screening has
        // stopped reading anyway: it ends the list all the same.
        try {
            list.endedAtEof = reader.nextField() == input::senderListEnd;
            list.fieldsPastReach = !list.endedAtEof;
            read = offsetOf(reader);
        } catch (const Failure& failed) {
            // Running out of input means nothing follows the reach. Another failure means
            // something is there, though it does not read as a field.
            list.fieldsPastReach = failed.kind != FailureKind::inputPastEnd;
        }
    }
    reader.close();
    std::optional<std::string> bytes =
        host::readWholeFile(machine, fullPath, std::string::npos, host::Sharing::compatibility);
    // The bytes must extend at least as far as the scan got, or the entries' offsets could point
    // outside them.
    if (!bytes || bytes->size() < read) {
        failure::Detail detail =
            host::detailOf(machine, "reading", fullPath,
                           bytes ? host::MachineReason::no : host::MachineReason::yes);
        if (bytes) detail.reason = "the list changed while it was read";
        failure::raiseFailure(FailureKind::pathAccess, std::move(detail));
    }
    list.bytes = std::move(*bytes);
    return list;
}

std::string entryProblem(std::string_view id) {
    if (id == input::senderListEnd)
        return "EOF ends the list, so no sender EOF is ever screened out";
    if (id.size() > input::senderIdWidth)
        return "it is " + std::to_string(id.size()) +
               " characters long, and a fax record carries at most " +
               std::to_string(input::senderIdWidth) + " of a sender's identifier";
    if (id.find(',') != std::string_view::npos)
        return "it holds a comma, which would break the fax record's fields";
    if (id.find('"') != std::string_view::npos)
        return "it holds a double quote, which would break the fax record's fields";
    // An empty text passes every test, as it is a valid entry.
    for (const char c : id) {
        if (input::isSenderIdByte(c)) continue;
        char hex[8];
        // Where char is signed, byte E9h would otherwise widen to FFFFFFE9 and be cut short in the
        // buffer.
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
        return std::string("it holds the byte ") + hex +
               "h, and a fax record's identifier holds printable ASCII only";
    }
    return {};
}

// Nothing is escaped, so a text with a comma or a quote must be refused by entryProblem()
// beforehand.
std::string entryLine(std::string_view id) {
    if (!id.empty() && (id.front() == ' ' || id.back() == ' '))
        return '"' + std::string(id) + "\"\r\n";
    return std::string(id) + "\r\n";
}

// Inserts at `rest`: adding CD to "AB\r\nEOF\r\n" splits it at 4 and gives "AB\r\nCD\r\nEOF\r\n".
std::string withAdded(const SenderList& list, const std::vector<std::string>& ids) {
    std::string bytes = list.bytes.substr(0, list.rest);
    for (const std::string& id : ids)
        bytes += entryLine(id);
    bytes += list.bytes.substr(list.rest);
    return bytes;
}

// Copies the stretches between the cuts. The indices must be free of duplicates as well as
// ascending, or `from` would fall behind `copied` and the length would wrap round.
std::string withRemoved(const SenderList& list, const std::vector<std::size_t>& indices) {
    const std::string_view bytes = list.bytes;
    std::string out;
    std::size_t copied = 0; // the bytes before it are in `out` or cut
    for (std::size_t k = 0; k < indices.size();) {
        // A run of entries one after the other goes in one cut.
        const std::size_t first = indices[k];
        std::size_t last = first;
        while (++k < indices.size() && indices[k] == last + 1)
            last = indices[k];
        std::size_t from = list.entries[first].start;
        std::size_t to = list.entries[last].end;
        const std::size_t lineEnd = lineEndOf(bytes, list.entries[last]);
        // Removing B from "A,B\r\nC\r\n" moves the cut from bytes 2 to 5 to bytes 1 to 3, leaving
        // "A\r\nC\r\n". An entry alone on its line goes with its line end.
        if (lineEnd > 0 && first > 0 && endsWithComma(bytes, list.entries[first - 1])) {
            from = list.entries[first - 1].end - 1;
            to -= lineEnd;
        }
        out.append(bytes.substr(copied, from - copied));
        copied = to;
    }
    out.append(bytes.substr(copied));
    return out;
}

bool readsAs(const SenderList& written, const SenderList& old,
             const std::vector<std::string>& expected, std::size_t& cameIn) {
    cameIn = 0;
    // Guards the indexing below; extra entries are judged later.
    if (written.entries.size() < expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (written.entries[i].value != expected[i]) return false;
    const std::string_view rest = std::string_view(old.bytes).substr(old.rest);
    if (old.endedAtEof)
        return written.endedAtEof && written.entries.size() == expected.size() &&
               std::string_view(written.bytes).substr(written.rest) == rest;
    // Without an EOF, a removal lets fields from the old `rest` move up into the reach. The new
    // `rest` then starts later, so the old one is looked for at the end of the file instead.
    cameIn = written.entries.size() - expected.size();
    return std::string_view(written.bytes).ends_with(rest);
}

} // namespace tolvane::senders
