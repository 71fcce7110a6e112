// DOS path text: the path rules, 8.3 names and wildcard matching. Pure
// functions over text; both machines and resolvePath() use them.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::host::dospath {

enum class PathError {
    none,
    badName, // breaks the path rules
    noDrive, // the drive letter names no drive
};

// DOS capitals: the letters a to z made A to Z; every other byte, those
// above 127 included, stays as it is.
constexpr char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string capitals(std::string_view text);

// The text without the blanks at its end (a name from a record's fixed
// columns).
constexpr std::string_view withoutTrailingBlanks(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// Bytes below 20h and 7Fh, which a terminal would take as orders.
constexpr bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
}
// The text with each such byte shown as "?": what the program shows or
// logs of a text that came from outside.
std::string printable(std::string_view text);

// The current directory of a drive ("\" or "\BGFAX"), or nullopt when the
// machine has no such drive.
using CurrentDirectoryOf = std::function<std::optional<std::string>(char drive)>;

// The path rules: blanks and NULs at the end dropped; network form ("\\" or
// "//" first) kept without drive; otherwise drive (given or current), the
// drive's current directory in front of a relative rest, capitals, "." and
// ".." folded, 8.3 components (extensions cut to 3), forbidden characters
// refused, at most 129 characters. Wildcards pass. On success `full` holds
// the full path ("E:\BGFAX\FAX\IN.REC").
PathError resolve(std::string_view text, char currentDrive,
                  const CurrentDirectoryOf& currentDirectory, std::string& full);

// Whether a text holds a DOS wildcard, '*' or '?'.
bool hasWildcard(std::string_view text);

// Whether one name (no separator) is a valid 8.3 DOS name as it stands, with
// wildcards allowed or not. An extension longer than 3 is not valid here.
bool isValidName(std::string_view name, bool allowWildcards);

// The extensions of the programs DOS starts, in the order it tries them
// after a bare name (NAME.COM, then NAME.EXE, then NAME.BAT).
inline constexpr std::array<std::string_view, 3> programExtensions = {".COM", ".EXE", ".BAT"};

// A name split at its first dot: "FAX1.REC" -> "FAX1" and "REC"; no dot,
// no extension.
void splitName(std::string_view name, std::string_view& base, std::string_view& extension);

// Whether one name (no separator) names a DOS device, with or without an
// extension: CON, NUL, PRN, AUX, COM1 to COM4, LPT1 to LPT3, CLOCK$, letter
// case not mattering ("con.fax" is the console as well). A command that
// names one reads or writes the device, not a file.
bool isDeviceName(std::string_view name);

// DOS wildcard match of one name against one pattern component, letter case
// not mattering ("*.REC" matches "fax1.rec"; "*" matches names without
// extension; "*.*" matches everything).
bool matches(std::string_view pattern, std::string_view name);

// The same with the pattern laid out once, for matching many names.
class NamePattern {
  public:
    explicit NamePattern(std::string_view pattern);
    bool matches(std::string_view name) const;

  private:
    std::array<char, 11> fields_{}; // name part, then extension, as DOS lays them out
};

// The directory part of a full path ("C:\FAX\X.REC" -> "C:\FAX") and its
// last component ("X.REC").
std::string_view directoryOf(std::string_view fullPath);
std::string_view lastComponent(std::string_view fullPath);

// A directory's full path and a bare name joined ("C:\FAX" + "X.REC" ->
// "C:\FAX\X.REC"; "C:\" + "X.REC" -> "C:\X.REC").
std::string join(std::string_view directory, std::string_view name);

} // namespace tolvane::host::dospath
