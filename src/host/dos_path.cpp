/*
 * Turns path text into full DOS paths and compares names with wildcard patterns, using text alone
 * except for the callback that tells resolve a drive's current directory. resolve cuts the text
 * into components, folds the dots, normalises what was given and joins the result behind a drive
 * or network prefix. Matching instead lays pattern and name out in eleven-byte fields and compares
 * them byte by byte. A long extension is cut by resolve but refused by isValidName and by
 * NamePattern::matches.
 */
#include "host/dos_path.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tolvane::host::dospath {

namespace {

// Counts the whole result, with its prefix and any separator at the end.
constexpr std::size_t maxFullPath = 129;
constexpr std::size_t maxNamePart = 8;
constexpr std::size_t maxExtension = 3;

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Characters DOS refuses in a name: control characters and " + , : ; < = > [ ] |.
bool isForbidden(char c) {
    // Where char is signed, bytes above 127 are negative; without the cast they would fall below
    // 20h and be refused.
    if (static_cast<unsigned char>(c) < 0x20) return true;
    switch (c) {
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
    case '\\':
    case '/':
        return true;
    default:
        return false;
    }
}

// One component as DOS stores it: at most one dot, a name part of 1..8
// characters, the extension cut to three characters, no trailing dot.
// False when the component cannot be a DOS name.
bool normaliseComponent(std::string& component) {
    const std::size_t dot = component.find('.');
    std::string name = component.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : component.substr(dot + 1);
    // The split was at the first dot, so a dot left in the extension is a second one: "A.B.C" is
    // refused.
    if (extension.find('.') != std::string::npos) return false;
    if (name.empty() || name.size() > maxNamePart) return false;
    // Runs before the extension is cut, so a forbidden character that would be cut away still
    // refuses the name.
    for (char c : component)
        if (c != '.' && isForbidden(c)) return false;
    if (extension.size() > maxExtension) extension.resize(maxExtension);
    // "REPORT.TEXT" becomes "REPORT.TEX", and "FAX." becomes "FAX".
    component = extension.empty() ? name : name + '.' + extension;
    return true;
}

struct Component {
    std::string text;
    bool fromText; // false: inherited from the drive's current directory
};

// Splits on both separators into `out`. Empty pieces are left out; the
// caller notes a trailing separator itself.
void split(std::string_view text, bool fromText, std::vector<Component>& out) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        if (end > start) {
            std::string piece;
            piece.reserve(end - start);
            for (std::size_t i = start; i < end; ++i)
                piece += upper(text[i]);
            out.push_back({std::move(piece), fromText});
        }
        // Steps over the separator. After the last piece start is one past the size, which ends
        // the loop; "A//B" gives only "A" and "B".
        start = end + 1;
    }
}

} // namespace

std::string printable(std::string_view text) {
    std::string shown(text);
    // One byte for one byte, so the length does not change.
    std::replace_if(shown.begin(), shown.end(), isControl, '?');
    return shown;
}

std::string capitals(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = upper(c);
    return out;
}

// `full` is written only on success; after badName or noDrive it keeps its old content.
PathError resolve(std::string_view text, char currentDrive,
                  const CurrentDirectoryOf& currentDirectory, std::string& full) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.remove_suffix(1);

    // Decided before a drive is looked for, because the network form takes neither a drive nor a
    // current directory.
    const bool network = text.size() >= 2 && isSeparator(text[0]) && isSeparator(text[1]);
    std::string prefix; // "E:" or "\\"
    std::vector<Component> components;
    std::string_view rest = text;

    if (network) {
        prefix = "\\\\";
        rest.remove_prefix(2);
    } else {
        char drive = upper(currentDrive);
        if (rest.size() >= 2 && rest[1] == ':') {
            if (!isLetter(rest[0])) return PathError::badName;
            drive = upper(rest[0]);
            rest.remove_prefix(2);
        }
        // Asked even for a path from the root, as this answer is the only test that the drive
        // exists.
        const std::optional<std::string> directory = currentDirectory(drive);
        if (!directory) return PathError::noDrive;
        prefix = std::string(1, drive) + ':';
        // A relative rest starts from the current directory. These components are put in capitals
        // by split but do not pass through normaliseComponent.
        if (rest.empty() || !isSeparator(rest[0])) split(*directory, false, components);
    }

    // A path ending in a separator, or naming only a directory by its drive,
    // has an empty last component.
    const bool emptyLast = rest.empty() || isSeparator(rest.back());
    std::vector<Component> given;
    split(rest, true, given);

    for (Component& c : given) {
        // The dots must be handled before normaliseComponent, which refuses "." and ".." for their
        // empty name part.
        if (c.text == ".") continue;
        if (c.text == "..") {
            // Going above the root is an error, not a stay at the root. With "\BGFAX\FAX" current,
            // "..\IN.REC" gives "\BGFAX\IN.REC", while "\.." is refused.
            if (components.empty()) return PathError::badName;
            components.pop_back();
            continue;
        }
        if (!normaliseComponent(c.text)) return PathError::badName;
        components.push_back(std::move(c));
    }
    // A network path needs at least one component left after folding.
    if (network && components.empty()) return PathError::badName;

    std::string result = prefix;
    // The network prefix already ends in its separators; a drive prefix still needs the one of the
    // root.
    if (!network) result += '\\';
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) result += '\\';
        result += components[i].text;
    }
    // "E:" with "\BGFAX" current gives "E:\BGFAX\". A bare root already ends in a separator and
    // must not get a second.
    if (emptyLast && !components.empty()) result += '\\';
    // Measured after folding, so a longer text that folds to 129 characters or fewer passes.
    if (result.size() > maxFullPath) return PathError::badName;
    full = std::move(result);
    return PathError::none;
}

bool hasWildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

// Nothing is trimmed or cut here: "FAX." and "FAX1.TEXT" are refused, though resolve would take
// both.
bool isValidName(std::string_view name, bool allowWildcards) {
    if (name.empty() || name == "." || name == "..") return false;
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > maxNamePart) return false;
    if (dot != std::string_view::npos && extension.empty()) return false;
    if (extension.size() > maxExtension || extension.find('.') != std::string_view::npos)
        return false;
    for (char c : name) {
        if (c == '.') continue;
        if (isForbidden(c)) return false;
        if (!allowWildcards && (c == '*' || c == '?')) return false;
    }
    return true;
}

bool isDeviceName(std::string_view name) {
    static constexpr std::array<std::string_view, 12> devices{"CON",  "NUL",  "PRN",  "AUX",
                                                              "COM1", "COM2", "COM3", "COM4",
                                                              "LPT1", "LPT2", "LPT3", "CLOCK$"};
    // Only the part before the first dot counts; with no dot, substr takes the whole name.
    const std::string base = capitals(name.substr(0, name.find('.')));
    return std::find(devices.begin(), devices.end(), base) != devices.end();
}

namespace {

// A name part or extension laid out in its fixed field, as DOS compares
// them: blanks after the text, a '*' filling the rest of the field with '?'.
void layOut(std::string_view text, char* field, std::size_t width) {
    std::size_t used = 0;
    for (char c : text) {
        // Surplus characters are dropped. NamePattern::matches has refused overlong names by then,
        // so this cuts only patterns.
        if (used == width) break;
        if (c == '*') {
            std::fill(field + used, field + width, '?');
            return;
        }
        field[used++] = upper(c);
    }
    std::fill(field + used, field + width, ' ');
}

} // namespace

// Both results are views into `name` and last no longer than its text.
void splitName(std::string_view name, std::string_view& base, std::string_view& extension) {
    const std::size_t dot = name.find('.');
    base = name.substr(0, dot);
    extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

NamePattern::NamePattern(std::string_view pattern) {
    std::string_view base, extension;
    splitName(pattern, base, extension);
    layOut(base, fields_.data(), maxNamePart);
    layOut(extension, fields_.data() + maxNamePart, maxExtension);
}

bool NamePattern::matches(std::string_view name) const {
    std::string_view base, extension;
    splitName(name, base, extension);
    // Without this test layOut would cut the name, and "LONGNAME1" would match "LONGNAME".
    if (base.size() > maxNamePart || extension.size() > maxExtension) return false;
    std::array<char, 11> fields;
    layOut(base, fields.data(), maxNamePart);
    layOut(extension, fields.data() + maxNamePart, maxExtension);
    // A '?' in the pattern also accepts a padding blank, so "FAX?.REC" matches "FAX.REC".
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields_[i] != '?' && fields_[i] != fields[i]) return false;
    return true;
}

bool matches(std::string_view pattern, std::string_view name) {
    return NamePattern(pattern).matches(name);
}

// The result is a view into `fullPath`, empty when there is no separator.
std::string_view directoryOf(std::string_view fullPath) {
    const std::size_t last = fullPath.find_last_of("\\/");
    if (last == std::string_view::npos) return {};
    // Keep the separator of a root ("C:\"), drop any other.
    if (last == 2 && fullPath.size() >= 2 && fullPath[1] == ':') return fullPath.substr(0, 3);
    return fullPath.substr(0, last);
}

std::string_view lastComponent(std::string_view fullPath) {
    const std::size_t last = fullPath.find_last_of("\\/");
    if (last == std::string_view::npos) return fullPath;
    // Empty for a path that ends in a separator, by which a caller can tell a folder given alone.
    return fullPath.substr(last + 1);
}

std::string join(std::string_view directory, std::string_view name) {
    std::string out(directory);
    // The root already ends in a separator, and an empty directory gets none, leaving the bare
    // name.
    if (!out.empty() && out.back() != '\\') out += '\\';
    out += name;
    return out;
}

} // namespace tolvane::host::dospath
