// The fax line's transcript, BGFAX.TRN: one line per call, CR LF ended.
//   SEND attempt=1 date=01-02-2000 time=13:05:09 file=FAX0001.REC dest=5551234 result=2 copy=-
//   RECEIVE date=01-02-2000 time=13:04:55 fax=FAX0001.FAX sender=JUNKFAX record=C:\FAX\NEWFAX.DAT
// Sendings are counted by their SEND lines. A sending answered from the
// line's memory (a fax it had delivered) ends with "already=N", the attempt
// that delivered it. Pure functions over text.
//
// The line's memory, BGFAX.DLV: one line per fax delivered, CR LF ended.
//   SENT attempt=2 date=01-02-2000 time=13:05:09 copy=S0000002.SNT key=0123456789abcdef
//   fax=C:\FAX\FAX1.REC dest=5551234
#pragma once

#include "host/machine.h"

#include <cstddef>
#include <functional>
#include <optional>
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
    std::string copy;        // the copy's name, or "-" when nothing was sent
    std::size_t already = 0; // the attempt that had delivered the fax, or 0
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

// A fax delivered: its attempt, when, its copy, its key (hylafax::faxKey),
// and for the reader the fax's full path and the number.
struct Delivered {
    std::size_t attempt = 0;
    std::string date;
    std::string time;
    std::string copy;
    std::string key;
    std::string fax;
    std::string destination;
};
std::string deliveredLine(const Delivered& delivered);

// The latest delivery of the fax with this key within a day of `now`
// whose copy is still there (`kept` says so of a copy's name); a line
// whose copy never came was cut short before the fax went.
std::optional<Delivered> deliveryOf(std::string_view memory, std::string_view key,
                                    const host::DateTime& now,
                                    const std::function<bool(const std::string&)>& kept);

} // namespace tolvane::bgfax
