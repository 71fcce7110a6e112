// What the HylaFAX programs read from a fax's TIFF file (with libtiff), and
// the sender's identifier made safe for a fax record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::hylafax {

struct TiffFacts {
    std::string description; // ImageDescription (tag 270) of the first page, "" when none
    double yResolution = 0;  // lines per inch of the first page, 0 when not given
    int pages = 0;
};

// nullopt when the file is no TIFF that libtiff can read.
std::optional<TiffFacts> readTiffFacts(const std::string& hostPath);

// The sender's identifier from an ImageDescription, where faxgetty keeps
// the TSI: its first line, printable ASCII only, without commas and double
// quotes (which would break the record's fields), blanks at both ends (the
// padding of the T.30 field) dropped.
std::string safeIdentifier(std::string_view description);

} // namespace tolvane::hylafax
