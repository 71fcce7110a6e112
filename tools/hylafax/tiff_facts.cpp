/*
 * Reads page count, first-page description and vertical resolution from a TIFF through libtiff,
 * and reduces a description to one line of sender-identifier bytes.
 */
#include "hylafax/tiff_facts.h"

#include "input/station.h"

#include <tiffio.h>

namespace tolvane::hylafax {

namespace {

// libtiff's own messages would go to standard error for each odd tag.
void quiet(const char*, const char*, va_list) {}

} // namespace

std::optional<TiffFacts> readTiffFacts(const std::string& hostPath) {
    TIFFSetWarningHandler(quiet);
    TIFFSetErrorHandler(quiet);
    TIFF* tiff = TIFFOpen(hostPath.c_str(), "rm");
    if (!tiff) return std::nullopt;
    TiffFacts facts;
    // The text belongs to the open TIFF, so it is copied before TIFFClose.
    char* description = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description) == 1 && description)
        facts.description = description;
    float resolution = 0;
    if (TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &resolution) == 1) {
        facts.yResolution = resolution;
        std::uint16_t unit = RESUNIT_INCH;
        // Without a unit tag inches stand; 77 lines per centimetre become 195.58 per inch, which
        // send.cpp's limit of 150 takes as fine.
        if (TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) == 1 && unit == RESUNIT_CENTIMETER)
            facts.yResolution = resolution * 2.54;
    }
    // TIFFOpen has already read the first directory, so it counts before the first advance.
    do {
        ++facts.pages;
    } while (TIFFReadDirectory(tiff) == 1);
    TIFFClose(tiff);
    return facts;
}

std::string safeIdentifier(std::string_view description) {
    const std::size_t end = description.find_first_of("\r\n");
    const std::string_view line = description.substr(0, end);
    std::string out;
    for (char c : line)
        if (input::isSenderIdByte(c)) out += c;
    // Trimming follows the filter, since dropped bytes can leave blanks at the ends.
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

} // namespace tolvane::hylafax
