// The POSIX machine's drive table, start-up drive and current directories.
#include "host/posix_machine.h"

#include "posix_support.h"

#include <climits>
#include <cstdlib>

using namespace tolvane::host;
using posix_test::machineIn;
using posix_test::TempFolder;

namespace {

// The host's own view of the current directory. If it cannot be read the result is empty, which
// matches none of the folders the tests expect.
std::string hostCwd() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// The call itself is checked here, so a refusal fails the test even where the caller only compares
// the text.
std::string directoryOf(Machine& m, char drive) {
    std::string directory;
    EXPECT_EQ(m.currentDirectory(drive, directory), DosError::none);
    return directory;
}

TEST(PosixDrives, TwoDrivesFromTheTable) {
    TempFolder t;
    t.makeFolder("fax");
    t.makeFolder("archive");
    t.makeFolder("fax/In");
    // The slash binds tighter than the plus, so each folder is joined to the temporary path before
    // the table's text is put together.
    auto m = machineIn(t / "fax/In", "C=" + t / "fax" + ";D=" + t / "archive");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->driveExists('C'));
    EXPECT_TRUE(m->driveExists('D'));
    EXPECT_FALSE(m->driveExists('E'));
    EXPECT_EQ(m->currentDrive(), 'C');
    // The start-up directory comes from the host's cwd: fax/In lies one level below C's folder and
    // shows as \IN. D does not hold the cwd and starts at its root.
    EXPECT_EQ(directoryOf(*m, 'C'), "\\IN");
    EXPECT_EQ(directoryOf(*m, 'D'), "\\");
    std::string directory;
    EXPECT_EQ(m->currentDirectory('E', directory), DosError::invalidDrive);
    // X.REC does not exist, yet it gets a path, as a file about to be made needs one. An existing
    // folder, as in the next line, gets the host's own spelling, and an unknown drive an empty
    // string.
    EXPECT_EQ(m->hostPath("D:\\X.REC"), t / "archive/X.REC");
    EXPECT_EQ(m->hostPath("C:\\IN"), t / "fax/In");
    EXPECT_EQ(m->hostPath("E:\\X.REC"), "");
}

TEST(PosixDrives, TheLongestFolderHoldingTheCwdWins) {
    TempFolder t;
    t.makeFolder("outer");
    t.makeFolder("outer/inner");
    t.makeFolder("outer/inner/deep");
    // Listed either way round, the inner drive takes its own part.
    for (const std::string& table : {"C=" + t / "outer" + ";E=" + t / "outer/inner",
                                     "E=" + t / "outer/inner" + ";C=" + t / "outer"}) {
        // The cwd lies under both folders, and the longer one wins: E starts in \DEEP. C starts at
        // its root, although the cwd is below its folder too.
        auto m = machineIn(t / "outer/inner/deep", table);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->currentDrive(), 'E') << table;
        EXPECT_EQ(directoryOf(*m, 'E'), "\\DEEP");
        EXPECT_EQ(directoryOf(*m, 'C'), "\\");
    }
}

TEST(PosixDrives, WithoutATableDriveCIsTheHostRoot) {
    TempFolder t;
    // An empty table and none at all must behave alike.
    for (const char* table : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        if (table)
            setenv("DOSDRIVES", table, 1);
        else
            unsetenv("DOSDRIVES");
        // The machine takes its start-up drive and directory from the cwd, so this must come
        // before the create.
        ASSERT_EQ(chdir(t.path().c_str()), 0);
        std::string error;
        auto m = PosixMachine::create(error);
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(m->currentDrive(), 'C');
        // The host folders of the cwd are taken as they are: long names and
        // all, in capitals.
        std::string expected = "\\TMP\\" + t.path().substr(5);
        // The five characters cut off above are those of /tmp/, so the test needs its temporary
        // folder right under it. Only a to z are raised; digits and other characters stay.
        for (char& c : expected)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        EXPECT_EQ(directoryOf(*m, 'C'), expected);
        EXPECT_EQ(m->hostPath("C:" + expected + "\\NEW.TXT"), t / "NEW.TXT");
    }
}

TEST(PosixDrives, ACwdOnNoDriveIsASetUpError) {
    TempFolder t;
    t.makeFolder("a");
    t.makeFolder("b");
    ASSERT_EQ(chdir((t / "b").c_str()), 0);
    setenv("DOSDRIVES", ("C=" + t / "a").c_str(), 1);
    std::string error;
    EXPECT_FALSE(PosixMachine::create(error));
    // The message must give both the reason and the folder at fault.
    EXPECT_NE(error.find("no drive"), std::string::npos) << error;
    EXPECT_NE(error.find(t / "b"), std::string::npos) << error;
}

TEST(PosixDrives, AMalformedTableIsASetUpError) {
    TempFolder t;
    ASSERT_EQ(chdir(t.path().c_str()), 0);
    // In turn: no equals sign, no folder, a colon for the equals sign, a digit as drive, two
    // letters, a relative folder, one drive given twice, and no pair at all.
    for (const char* table : {"C", "C=", "C:/", "1=/", "CC=/", "C=relative", "C=/;C=/tmp", ";;"}) {
        setenv("DOSDRIVES", table, 1);
        std::string error;
        EXPECT_FALSE(PosixMachine::create(error)) << table;
        EXPECT_FALSE(error.empty()) << table;
    }
    // Lower-case letters and an empty pair at the end are fine.
    setenv("DOSDRIVES", ("c=" + t.path() + ";").c_str(), 1);
    std::string error;
    EXPECT_TRUE(PosixMachine::create(error)) << error;
}

TEST(PosixDrives, ChangingTheCurrentDrivesDirectoryMovesTheHostCwd) {
    TempFolder t;
    t.makeFolder("c");
    t.makeFolder("c/Fax");
    t.makeFolder("c/Fax/In");
    t.makeFolder("d");
    t.makeFolder("d/OUT");
    auto m = machineIn(t / "c", "C=" + t / "c" + ";D=" + t / "d");
    ASSERT_TRUE(m);

    // The DOS directory is given in capitals, while the host's cwd keeps the folder's real
    // spelling, Fax.
    EXPECT_EQ(m->changeDirectory("fax"), DosError::none); // letter case does not matter
    EXPECT_EQ(directoryOf(*m, 'C'), "\\FAX");
    EXPECT_EQ(hostCwd(), t / "c/Fax");
    // The path goes into IN, back up to FAX and into IN again; the backslash at its end is
    // dropped.
    EXPECT_EQ(m->changeDirectory("in\\..\\IN\\"), DosError::none);
    EXPECT_EQ(directoryOf(*m, 'C'), "\\FAX\\IN");
    EXPECT_EQ(hostCwd(), t / "c/Fax/In");

    // Another drive's directory changes; the current drive and the host's
    // cwd stay.
    EXPECT_EQ(m->changeDirectory("d:out"), DosError::none);
    EXPECT_EQ(directoryOf(*m, 'D'), "\\OUT");
    EXPECT_EQ(m->currentDrive(), 'C');
    EXPECT_EQ(hostCwd(), t / "c/Fax/In");
    EXPECT_EQ(m->hostPath("D:\\OUT\\X.REC"), t / "d/OUT/X.REC");

    // Changing to the root brings the host's cwd back to the drive's own folder, not to the host's
    // root.
    EXPECT_EQ(m->changeDirectory("C:\\"), DosError::none);
    EXPECT_EQ(directoryOf(*m, 'C'), "\\");
    EXPECT_EQ(hostCwd(), t / "c");
}

TEST(PosixDrives, RefusedDirectoryChangesLeaveEverythingAsItWas) {
    TempFolder t;
    t.makeFolder("Fax");
    t.writeFile("FILE.TXT", "x");
    auto m = machineIn(t.path(), "C=" + t.path());
    ASSERT_TRUE(m);
    for (const char* path : {"", "NOWHERE", "FILE.TXT", "FAX\\NOWHERE", "E:\\", "FAX+", "FA*",
                             "FAXSCREEN", "\\\\SERVER\\SHARE", "..\\.."}) {
        // Each refusal gives the same error, be it a missing folder, a file, a wildcard or a climb
        // above the root.
        EXPECT_EQ(m->changeDirectory(path), DosError::pathNotFound) << path;
        // Checked after every path, since a change made step by step could stop halfway: FAX
        // exists in FAX\NOWHERE, but must not be entered.
        EXPECT_EQ(directoryOf(*m, 'C'), "\\");
        EXPECT_EQ(hostCwd(), t.path());
    }
}

} // namespace
