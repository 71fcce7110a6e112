/*
 * Checks how DOS paths are completed, matched against wildcards, validated and split, mostly
 * through tables of input and expected result. resolve takes the current drive and a callback
 * giving a drive's current directory, so the tests set up their drives with a function or a
 * lambda. It reports a PathError and hands back the full path in upper case through its last
 * argument.
 */
#include "host/dos_path.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace tolvane::host::dospath;
using namespace std::string_literals;

namespace {

// Drives C (root current), D (\ARCHIVE) and E (\BGFAX); E is current.
std::optional<std::string> directoryOf3(char drive) {
    // A drive missing from this map yields nullopt, which is what makes resolve answer noDrive for
    // Q:\X.REC.
    static const std::map<char, std::string> dirs = {
        {'C', "\\"}, {'D', "\\ARCHIVE"}, {'E', "\\BGFAX"}};
    auto it = dirs.find(drive);
    if (it == dirs.end()) return std::nullopt;
    return it->second;
}

struct ResolveCase {
    std::string text;
    PathError error;
    std::string full; // when error == none
};

const ResolveCase resolveCases[] = {
    {"fax\\in.rec", PathError::none, "E:\\BGFAX\\FAX\\IN.REC"},
    {"E:FAX\\X.REC", PathError::none, "E:\\BGFAX\\FAX\\X.REC"},
    {"d:fax\\x.rec", PathError::none, "D:\\ARCHIVE\\FAX\\X.REC"},
    {"c:/fax/x.rec", PathError::none, "C:\\FAX\\X.REC"},
    {"\\fax\\x.rec", PathError::none, "E:\\FAX\\X.REC"},
    {"SEND.BAT  \0\0 "s, PathError::none, "E:\\BGFAX\\SEND.BAT"},
    {"\\\\server\\share\\x.rec", PathError::none, "\\\\SERVER\\SHARE\\X.REC"},
    {"//server/share/x.rec", PathError::none, "\\\\SERVER\\SHARE\\X.REC"},
    {"\\\\q:x", PathError::badName, ""},
    {"..\\x.rec", PathError::none, "E:\\X.REC"},
    {".\\fax\\.\\x.rec", PathError::none, "E:\\BGFAX\\FAX\\X.REC"},
    {"..\\..\\x.rec", PathError::badName, ""},
    {"C:\\..", PathError::badName, ""},
    {"fax\\..\\x.rec", PathError::none, "E:\\BGFAX\\X.REC"},
    {"fax.record", PathError::none, "E:\\BGFAX\\FAX.REC"},
    {"faxscreen.cfg", PathError::badName, ""},
    {"a.b.c", PathError::badName, ""},
    {".rec", PathError::badName, ""},
    {"fax.", PathError::none, "E:\\BGFAX\\FAX"},
    {"*.rec", PathError::none, "E:\\BGFAX\\*.REC"},
    {"x?.bat", PathError::none, "E:\\BGFAX\\X?.BAT"},
    {"E:\\FAX\\", PathError::none, "E:\\FAX\\"},
    {"E:", PathError::none, "E:\\BGFAX\\"},
    {"", PathError::none, "E:\\BGFAX\\"},
    {"C:", PathError::none, "C:\\"},
    {"Q:\\X.REC", PathError::noDrive, ""},
    {"q:+", PathError::noDrive, ""},
    {"1:\\X", PathError::badName, ""},
    {"a+b.rec", PathError::badName, ""},
    {"a\"b", PathError::badName, ""},
    {"a,b", PathError::badName, ""},
    {"a;b", PathError::badName, ""},
    {"a<b", PathError::badName, ""},
    {"a=b", PathError::badName, ""},
    {"a>b", PathError::badName, ""},
    {"a[b", PathError::badName, ""},
    {"a]b", PathError::badName, ""},
    {"a|b", PathError::badName, ""},
    {"C:\\a:b", PathError::badName, ""},
    {"a\tb", PathError::badName, ""},
    {"\xE9t\xE9.txt", PathError::none, "E:\\BGFAX\\\xE9T\xE9.TXT"},
};

TEST(DosPathResolve, Table) {
    for (const ResolveCase& c : resolveCases) {
        // Compared only when success is expected, so the table does not pin what an error leaves
        // in it.
        std::string full = "unchanged";
        PathError error = resolve(c.text, 'E', directoryOf3, full);
        EXPECT_EQ(error, c.error) << c.text;
        if (c.error == PathError::none) {
            EXPECT_EQ(full, c.full) << c.text;
        }
    }
}

TEST(DosPathResolve, LimitIs129Characters) {
    // "C:\" and fourteen 8-character directories make 3 + 14 * 9 - 1 = 128.
    std::string path = "C:";
    for (int i = 0; i < 14; ++i)
        path += "\\ABCDEFGH";
    std::string full;
    ASSERT_EQ(resolve(path, 'C', directoryOf3, full), PathError::none);
    ASSERT_EQ(full.size(), 128u);
    // This is 129 characters too, so the nine-letter last name is what fails here, not the length.
    EXPECT_EQ(resolve(path + "A", 'C', directoryOf3, full), PathError::badName);   // 9-char name
    EXPECT_EQ(resolve(path + "\\", 'C', directoryOf3, full), PathError::none);     // 129
    EXPECT_EQ(resolve(path + "\\A", 'C', directoryOf3, full), PathError::badName); // 130
}

// TOLVANE-HOST-1234 is far over eight characters and would be refused if typed in the path. Coming
// from the callback it is kept whole, and .. can still step out of it.
TEST(DosPathResolve, InheritedDirectoryIsTakenAsItStands) {
    auto longDir = [](char) -> std::optional<std::string> { return "\\TMP\\TOLVANE-HOST-1234"; };
    std::string full;
    ASSERT_EQ(resolve("x.rec", 'C', longDir, full), PathError::none);
    EXPECT_EQ(full, "C:\\TMP\\TOLVANE-HOST-1234\\X.REC");
    ASSERT_EQ(resolve("..\\..\\x.rec", 'C', longDir, full), PathError::none);
    EXPECT_EQ(full, "C:\\X.REC");
}

struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

// Name and extension are matched separately, so * alone does not take SEND.BAT. A ? may also stand
// for no character at the end of a part: X?.BAT takes X.BAT but not XYZ.BAT. Whatever follows a *
// within its part is ignored, which is why F*X.REC takes FOO.REC.
const MatchCase matchCases[] = {
    {"*.REC", "FAX00001.REC", true},
    {"*.REC", "fax1.rec", true},
    {"*.REC", "FAX1.BAD", false},
    {"*.REC", "FAX1", false},
    {"*.REC", "FAX1.RECX", false},
    {"*.*", "FAX1.REC", true},
    {"*.*", "SEND", true},
    {"*", "SEND", true},
    {"*", "SEND.BAT", false},
    {"X?.BAT", "XY.BAT", true},
    {"X?.BAT", "X.BAT", true},
    {"X?.BAT", "XYZ.BAT", false},
    {"SEND.BAT", "send.bat", true},
    {"SEND.BAT", "SEND.BA", false},
    {"SEND.BAT", "SEND.BATS", false},
    {"SEND", "SEND", true},
    {"SEND", "SEND.BAT", false},
    {"F*X.REC", "FOO.REC", true},
    {"???.*", "ABC.D", true},
    {"???.*", "ABCD.D", false},
    {"FAX.R*", "FAX.REC", true},
    {"FAX.R*", "FAX", false},
    {"FAX.*", "FAX", true},
};

TEST(DosPathMatches, Table) {
    for (const MatchCase& c : matchCases)
        EXPECT_EQ(matches(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

// The second argument allows wildcards. Unlike resolve, which cuts a long extension, this check
// refuses FAX.RECORD outright.
TEST(DosPathNames, ValidNames) {
    EXPECT_TRUE(isValidName("FAX00001.REC", false));
    EXPECT_TRUE(isValidName("fax.rec", false));
    EXPECT_TRUE(isValidName("SEND", false));
    EXPECT_FALSE(isValidName("FAXSCREEN", false));
    EXPECT_FALSE(isValidName("FAX.RECORD", false));
    EXPECT_FALSE(isValidName("A.B.C", false));
    EXPECT_FALSE(isValidName(".", false));
    EXPECT_FALSE(isValidName("A+B", false));
    EXPECT_FALSE(isValidName("*.REC", false));
    EXPECT_TRUE(isValidName("*.REC", true));
}

TEST(DosPathParts, DirectoryAndLastComponent) {
    EXPECT_EQ(directoryOf("C:\\FAX\\X.REC"), "C:\\FAX");
    EXPECT_EQ(directoryOf("C:\\X.REC"), "C:\\");
    EXPECT_EQ(directoryOf("E:\\FAX\\"), "E:\\FAX");
    EXPECT_EQ(lastComponent("C:\\FAX\\X.REC"), "X.REC");
    EXPECT_EQ(lastComponent("E:\\FAX\\"), "");
    EXPECT_EQ(join("C:\\FAX", "X.REC"), "C:\\FAX\\X.REC");
    EXPECT_EQ(join("C:\\", "X.REC"), "C:\\X.REC");
}

} // namespace
