// The fax line's transcript, BGFAX.TRN: one line per call, CR LF ended.
//   SEND attempt=1 date=01-02-2000 time=13:05:09 file=FAX0001.REC dest=5551234 result=2 copy=-
//   RECEIVE date=01-02-2000 time=13:04:55 fax=FAX0001.FAX sender=JUNKFAX record=C:\FAX\NEWFAX.DAT
// Sendings are counted by their SEND lines. Pure functions over text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane::bgfax {

struct SendEntry {
    std::size_t attempt = 0;
    std::string date; // MM-DD-YYYY
    std::string time; // HH:MM:SS
    std::string file; // as given
    std::string destination;
    int result = 0;
    std::string copy; // the copy's name, or "-" when nothing was sent
};

struct ReceiveEntry {
    std::string date;
    std::string time;
    std::string faxName;
    std::string senderId;
    std::string recordPath; // full DOS path
};

// A transcript line, with its CR LF.
std::string sendLine(const SendEntry& entry);
std::string receiveLine(const ReceiveEntry& entry);

// The number of SEND lines in a transcript.
std::size_t sendingsIn(std::string_view transcript);

} // namespace tolvane::bgfax
