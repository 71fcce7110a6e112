/*
 * Runs the host services against a MemoryMachine: path resolution, searching, deleting, renaming,
 * comparing copies, changing directory, locking a station, running commands, clock text, pauses
 * and the mapping of DOS errors. Most tests share a fixture of two drives and an open-file table.
 * A test injects trouble through `m.faults()`, calls a service and compares what failureOf gives:
 * a FailureKind, or nullopt when nothing failed. Faults stay set until the test changes them, so
 * the order of checks within a test matters.
 */
#include "host/clock_text.h"
#include "host/file_operations.h"
#include "host/path_resolution.h"
#include "host/run_command.h"
#include "host/station_lock.h"

#include "failure/failure.h"
#include "host/dos_errors.h"
#include "host/memory_machine.h"
#include "host/open_file_table.h"
#include "support/failures.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>

using namespace tolvane::host;
using tolvane::failure::FailureKind;
using tolvane::test::failureOf;
using tolvane::test::FakeOpenFile;

namespace {

// Drive E current with \BGFAX its directory; drive D with \ARCHIVE.
class ServicesTest : public ::testing::Test {
  protected:
    // These three files are the baseline. DeleteMatchingFailures counts exactly three afterwards,
    // the searches expect FAX1.REC ahead of FAX2.REC, and SEND.BAT is the file that *.REC must
    // leave alone.
    ServicesTest() {
        m.addDrive('D');
        m.setCurrentDirectory('D', "\\ARCHIVE");
        m.makeDirectory("D:\\OUT");
        m.setCurrent('E', "\\BGFAX");
        m.writeFile("E:\\BGFAX\\FAX1.REC", "1");
        m.writeFile("E:\\BGFAX\\FAX2.REC", "2");
        m.writeFile("E:\\BGFAX\\SEND.BAT", "BGFAX /SEND\r\n");
    }

    // GoogleTest builds a new fixture for each test, so faults and files left behind here do not
    // reach the next one.
    MemoryMachine m;
    // Passed to the services that delete or rename, which refuse a file listed here. It outlives a
    // test's local FakeOpenFile, so each test that adds one removes it again.
    OpenFileTable files;
};

TEST_F(ServicesTest, ResolvePath) {
    // The FAX folder does not exist here: resolving completes and upper-cases the name without
    // requiring the folder.
    EXPECT_EQ(resolvePath(m, "fax\\in.rec"), "E:\\BGFAX\\FAX\\IN.REC");
    // A drive letter without a backslash starts from that drive's own current directory, so
    // d:x.rec lands in \ARCHIVE although E is current.
    EXPECT_EQ(resolvePath(m, "d:x.rec"), "D:\\ARCHIVE\\X.REC");
    EXPECT_EQ(failureOf([&] { resolvePath(m, "a+b.rec"); }), FailureKind::badFileName);
    EXPECT_EQ(failureOf([&] { resolvePath(m, "Q:\\X.REC"); }), FailureKind::deviceUnavailable);
    // Set last because it stays in force. Even a full path fails on a drive that is not ready.
    m.faults().driveFault['D'] = DosError::driveNotReady;
    EXPECT_EQ(failureOf([&] { resolvePath(m, "D:\\X.REC"); }), FailureKind::diskNotReady);
}

TEST_F(ServicesTest, FirstMatch) {
    // Hidden and system files are passed over, both by a wildcard and when named exactly.
    m.writeFile("E:\\BGFAX\\HIDDEN.BAD", "", {.hidden = true});
    m.writeFile("E:\\BGFAX\\SYSTEM.BAD", "", {.system = true});
    EXPECT_EQ(firstMatch(m, "*.REC"), "FAX1.REC");
    EXPECT_EQ(firstMatch(m, "*.BAD"), "");
    EXPECT_EQ(firstMatch(m, "hidden.bad"), "");
    EXPECT_EQ(firstMatch(m, "fax2.rec"), "FAX2.REC");
    // A missing folder gives an empty answer, not a failure; only a bad name or an absent drive
    // fails below.
    EXPECT_EQ(firstMatch(m, "\\NODIR\\*.REC"), "");
    // A folder with no name after it, like an empty text, stands for every file in the folder.
    // DeleteMatching treats the same text differently.
    EXPECT_EQ(firstMatch(m, "E:\\BGFAX\\"), "FAX1.REC");
    EXPECT_EQ(firstMatch(m, ""), "FAX1.REC");
    EXPECT_EQ(failureOf([&] { firstMatch(m, "a+b"); }), FailureKind::badFileName);
    EXPECT_EQ(failureOf([&] { firstMatch(m, "Q:*.REC"); }), FailureKind::deviceUnavailable);
}

// Every search fails the same way for the same refusal: a search that
// deletes or one that gathers every match as the one that takes the first.
TEST_F(ServicesTest, ASearchTheSystemRefusesFails) {
    m.makeDirectory("E:\\LOCKED");
    m.writeFile("E:\\LOCKED\\A.REC", "a");
    m.faults().accessDenied.insert("E:\\LOCKED");
    // The lambdas hide the differing parameters, so one loop can hold all three services to the
    // same failures.
    const std::function<void(std::string_view)> searches[] = {
        [&](std::string_view p) { firstMatch(m, p); },
        [&](std::string_view p) { allMatches(m, p); },
        [&](std::string_view p) { deleteMatching(m, files, p); },
    };
    for (const auto& search : searches) {
        // The previous round left the limit at 0. Raising it again makes the denied folder the
        // only cause of the first failure.
        m.faults().maxHandles = 20;
        EXPECT_EQ(failureOf([&] { search("\\LOCKED\\*.REC"); }), FailureKind::pathAccess);
        m.faults().maxHandles = 0;
        EXPECT_EQ(failureOf([&] { search("*.REC"); }), FailureKind::tooManyFiles);
    }
    // The deleting search was refused as well, so the file must have survived.
    EXPECT_TRUE(m.fileExists("E:\\LOCKED\\A.REC"));
}

TEST_F(ServicesTest, LockStationLocksInTheFolderTheChangeOfDirectoryWouldMakeCurrent) {
    m.makeDirectory("E:\\BGFAX\\FAX");
    // The relative name is taken from E:\BGFAX, and the lock file is created empty in the folder
    // it names. The second call shows that another drive and a trailing backslash work too.
    lockStation(m, "fax");
    EXPECT_TRUE(m.holdsLock("E:\\BGFAX\\FAX\\TOLVANE.LCK"));
    EXPECT_EQ(m.fileContents("E:\\BGFAX\\FAX\\TOLVANE.LCK"), "");
    lockStation(m, "d:\\out\\");
    EXPECT_TRUE(m.holdsLock("D:\\OUT\\TOLVANE.LCK"));
    // A text that names no existing folder takes no lock and fails nothing:
    // the change of directory fails later, before anything there changes.
    const auto before = m.allFiles();
    // In turn: a missing folder, no text, a bad character, an absent drive, a wildcard, and a file
    // where a folder is needed. The snapshot above already holds both lock files, so any new one
    // would show.
    for (const char* text : {"\\NONE", "", "a+b", "Q:\\FAX", "*.*", "SEND.BAT"})
        EXPECT_EQ(failureOf([&] { lockStation(m, text); }), std::nullopt) << text;
    EXPECT_EQ(m.allFiles(), before);
}

TEST_F(ServicesTest, LockStationFailsAsAnOpenDoes) {
    // Only the lock file is denied, not its folder, so the failure comes from opening the file.
    m.faults().accessDenied.insert("E:\\BGFAX\\TOLVANE.LCK");
    EXPECT_EQ(failureOf([&] { lockStation(m, "."); }), FailureKind::pathAccess);
    m.faults().maxHandles = 0;
    EXPECT_EQ(failureOf([&] { lockStation(m, "D:\\OUT"); }), FailureKind::tooManyFiles);
    // The faults pile up: the handle limit is still 0 here, yet the drive fault is the one
    // reported.
    m.faults().driveFault['D'] = DosError::driveNotReady;
    EXPECT_EQ(failureOf([&] { lockStation(m, "D:\\OUT"); }), FailureKind::diskNotReady);
}

TEST_F(ServicesTest, HardwareFaultsFailTheSearch) {
    // Assigning replaces the previous fault, so each round tests one kind, for a reading search
    // and a deleting one.
    for (const auto& [fault, kind] : tolvane::test::driveFaults) {
        m.faults().driveFault['E'] = fault;
        EXPECT_EQ(failureOf([&] { firstMatch(m, "*.REC"); }), kind);
        EXPECT_EQ(failureOf([&] { deleteMatching(m, files, "*.REC"); }), kind);
    }
}

// The pattern matches without regard to case, and a hidden file that fits it is not deleted.
TEST_F(ServicesTest, DeleteMatchingDeletesEveryMatch) {
    m.writeFile("E:\\BGFAX\\HIDDEN.REC", "", {.hidden = true});
    EXPECT_EQ(failureOf([&] { deleteMatching(m, files, "*.rec"); }), std::nullopt);
    EXPECT_FALSE(m.fileExists("E:\\BGFAX\\FAX1.REC"));
    EXPECT_FALSE(m.fileExists("E:\\BGFAX\\FAX2.REC"));
    EXPECT_TRUE(m.fileExists("E:\\BGFAX\\HIDDEN.REC"));
    EXPECT_TRUE(m.fileExists("E:\\BGFAX\\SEND.BAT"));
}

TEST_F(ServicesTest, DeleteMatchingFailures) {
    EXPECT_EQ(failureOf([&] { deleteMatching(m, files, "*.BAD"); }), FailureKind::fileNotFound);
    EXPECT_EQ(failureOf([&] { deleteMatching(m, files, "\\NODIR\\*.*"); }),
              FailureKind::fileNotFound);
    // FirstMatch finds FAX1.REC with this text; deleting with it removes nothing and fails, so a
    // bare folder name cannot empty the folder.
    EXPECT_EQ(failureOf([&] { deleteMatching(m, files, "E:\\BGFAX\\"); }),
              FailureKind::fileNotFound);
    EXPECT_EQ(failureOf([&] { deleteMatching(m, files, "a+b"); }), FailureKind::badFileName);
    EXPECT_EQ(failureOf([&] { deleteMatching(m, files, "Q:X"); }), FailureKind::deviceUnavailable);
    EXPECT_EQ(m.allFiles().size(), 3u);
}

TEST_F(ServicesTest, DeleteMatchingStopsAtAReadOnlyFile) {
    m.writeFile("E:\\BGFAX\\FAX3.REC", "3");
    // The read-only file sits between two others in the listing. Files are deleted one at a time
    // and nothing is put back when one is refused.
    m.setAttributes("E:\\BGFAX\\FAX2.REC", {.readOnly = true});
    EXPECT_EQ(failureOf([&] { deleteMatching(m, files, "*.REC"); }), FailureKind::pathAccess);
    EXPECT_FALSE(m.fileExists("E:\\BGFAX\\FAX1.REC")); // listed before: deleted
    EXPECT_TRUE(m.fileExists("E:\\BGFAX\\FAX2.REC"));
    EXPECT_TRUE(m.fileExists("E:\\BGFAX\\FAX3.REC")); // listed after: untouched
}

TEST_F(ServicesTest, DeleteMatchingRefusesAnOpenFile) {
    // The fake gets a path and a mode but not the machine, so the refusal rests on the table
    // entry. The lower-case name must still match it.
    FakeOpenFile log("E:\\BGFAX\\SEND.BAT", OpenMode::append);
    files.add(log);
    EXPECT_EQ(failureOf([&] { deleteMatching(m, files, "send.bat"); }),
              FailureKind::fileAlreadyOpen);
    EXPECT_TRUE(m.fileExists("E:\\BGFAX\\SEND.BAT"));
    files.remove(log);
}

TEST_F(ServicesTest, ChangeDirectory) {
    // A change on drive D leaves E current: SEND.BAT is still found on E.
    changeDirectory(m, "d:\\out");
    EXPECT_EQ(resolvePath(m, "SEND.BAT"), "E:\\BGFAX\\SEND.BAT");
    EXPECT_EQ(resolvePath(m, "D:SEND.BAT"), "D:\\OUT\\SEND.BAT");
    EXPECT_EQ(failureOf([&] { deleteMatching(m, files, "SEND.BAT"); }), std::nullopt);
    EXPECT_FALSE(m.fileExists("E:\\BGFAX\\SEND.BAT"));

    EXPECT_EQ(failureOf([&] { changeDirectory(m, "\\NONE"); }), FailureKind::pathNotFound);
    // An empty text is a failure here, though a search takes it as every file.
    EXPECT_EQ(failureOf([&] { changeDirectory(m, ""); }), FailureKind::pathNotFound);
    m.makeDirectory("E:\\LOCKED");
    m.faults().accessDenied.insert("E:\\LOCKED");
    EXPECT_EQ(failureOf([&] { changeDirectory(m, "\\locked"); }), FailureKind::pathAccess);
    // None of the refused changes moved the current directory.
    EXPECT_EQ(resolvePath(m, "X"), "E:\\BGFAX\\X");

    // The full path of the folder now current, for coming back to it.
    m.makeDirectory("E:\\BGFAX\\FAX");
    EXPECT_EQ(changeDirectory(m, "fax"), "E:\\BGFAX\\FAX");
    EXPECT_EQ(resolvePath(m, "X"), "E:\\BGFAX\\FAX\\X");
    // Drive D was left in \OUT by the first change, so the two dots climb to the root and the name
    // leads back down.
    EXPECT_EQ(changeDirectory(m, "d:..\\out"), "D:\\OUT");
}

TEST_F(ServicesTest, CompareCopy) {
    m.writeFile("E:\\BGFAX\\WHOLE", "1");
    m.writeFile("E:\\BGFAX\\EMPTY", "");
    m.writeFile("E:\\BGFAX\\OTHER", "x");
    m.writeFile("E:\\BGFAX\\LONGER", "12");
    const std::string big(10000, 'b');
    m.writeFile("E:\\BGFAX\\BIG", big);
    m.writeFile("E:\\BGFAX\\BIGCOPY", big);
    m.writeFile("E:\\BGFAX\\BIGCUT", big.substr(0, 5000));
    // A copy is cutShort when it is a shorter beginning of the original: nothing of "1", or the
    // first 5000 of 10000 bytes. A longer copy, "12" for "1", is other, and two empty files are
    // whole.
    const struct {
        const char* original;
        const char* copy;
        Copy state;
    } cases[] = {
        {"FAX1.REC", "WHOLE", Copy::whole}, {"FAX1.REC", "EMPTY", Copy::cutShort},
        {"FAX1.REC", "OTHER", Copy::other}, {"FAX1.REC", "LONGER", Copy::other},
        {"FAX1.REC", "NONE", Copy::absent}, {"BIG", "BIGCOPY", Copy::whole},
        {"BIG", "BIGCUT", Copy::cutShort},  {"EMPTY", "EMPTY", Copy::whole},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareCopy(m, c.original, c.copy), c.state) << c.original << " " << c.copy;
    // Only a missing copy is a state. A missing or unreadable original is a failure, so a caller
    // cannot mistake it for a verdict on the copy.
    EXPECT_EQ(failureOf([&] { compareCopy(m, "NONE", "WHOLE"); }), FailureKind::fileNotFound);
    m.faults().readFault["E:\\BGFAX\\BIG"] = DosError::crcError;
    EXPECT_EQ(failureOf([&] { compareCopy(m, "BIG", "BIGCOPY"); }), FailureKind::deviceIO);
}

TEST_F(ServicesTest, RenameFile) {
    EXPECT_EQ(failureOf([&] { renameFile(m, files, "FAX1.REC", "FAX1.BAD"); }), std::nullopt);
    EXPECT_EQ(m.fileContents("E:\\BGFAX\\FAX1.BAD"), "1");
    // An existing target is never overwritten: FAX2.REC stays where it is, and the later checks
    // still use it.
    EXPECT_EQ(failureOf([&] { renameFile(m, files, "FAX2.REC", "FAX1.BAD"); }),
              FailureKind::pathAccess);
    EXPECT_EQ(failureOf([&] { renameFile(m, files, "FAX9.REC", "FAX9.BAD"); }),
              FailureKind::fileNotFound);
    EXPECT_EQ(failureOf([&] { renameFile(m, files, "*.REC", "X.BAD"); }), FailureKind::badFileName);
    FakeOpenFile log("E:\\BGFAX\\FAX2.REC", OpenMode::append);
    files.add(log);
    EXPECT_EQ(failureOf([&] { renameFile(m, files, "FAX2.REC", "FAX2.BAD"); }),
              FailureKind::fileAlreadyOpen);
    files.remove(log);
    m.faults().driveFault['E'] = DosError::driveNotReady;
    EXPECT_EQ(failureOf([&] { renameFile(m, files, "FAX2.REC", "FAX2.BAD"); }),
              FailureKind::diskNotReady);
}

TEST_F(ServicesTest, RunCommandChoosesTheInterpreter) {
    // The first COMSPEC entry wins, and its name must match exactly: lower case or a blank before
    // the equals sign does not count. Otherwise COMMAND.COM in the root of the current drive is
    // used.
    const struct {
        std::vector<std::string> environment;
        std::string program;
    } cases[] = {
        {{"PATH=C:\\DOS", "COMSPEC=C:\\DOS\\COMMAND.COM", "COMSPEC=X"}, "C:\\DOS\\COMMAND.COM"},
        {{"comspec=C:\\LOWER.COM"}, "E:\\COMMAND.COM"},
        {{"COMSPEC =C:\\BLANK.COM"}, "E:\\COMMAND.COM"},
        {{}, "E:\\COMMAND.COM"},
    };
    for (const auto& c : cases) {
        // A new machine for each case keeps the execution count at one and the environments apart.
        MemoryMachine machine;
        machine.setCurrent('E', "\\BGFAX");
        machine.setEnvironment(c.environment);
        runCommand(machine, "SEND.BAT");
        ASSERT_EQ(machine.executions().size(), 1u);
        EXPECT_EQ(machine.executions()[0].program, c.program);
        EXPECT_EQ(machine.executions()[0].arguments, (std::vector<std::string>{"/C", "SEND.BAT"}));
    }
}

TEST_F(ServicesTest, RunCommandHandsTheKeyboardBackAndGivesTheStatus) {
    m.takeKeyboard();
    m.setProgramHandler([](MemoryMachine&, std::string_view, const std::vector<std::string>&) {
        return 137; // a failing script is no failure of the program
    });
    EXPECT_EQ(runCommand(m, "SEND.BAT"), 137);
    // An empty command starts the interpreter with no arguments at all, not even /C.
    runCommand(m, "");
    ASSERT_EQ(m.executions().size(), 2u);
    // The keyboard is released before the program starts and taken back afterwards, as the last
    // check shows.
    EXPECT_FALSE(m.executions()[0].keyboardTaken);
    EXPECT_TRUE(m.executions()[1].arguments.empty());
    EXPECT_TRUE(m.keyboardTaken());
}

TEST_F(ServicesTest, RunCommandLimitsAndStartErrors) {
    // The limit is on the command text: 124 characters run, 125 are refused before anything
    // starts, so one execution is recorded.
    EXPECT_EQ(failureOf([&] { runCommand(m, std::string(124, 'X')); }), std::nullopt);
    EXPECT_EQ(failureOf([&] { runCommand(m, std::string(125, 'X')); }),
              FailureKind::illegalFunctionCall);
    EXPECT_EQ(m.executions().size(), 1u);

    m.takeKeyboard();
    m.faults().executeError = DosError::insufficientMemory;
    EXPECT_EQ(failureOf([&] { runCommand(m, "SEND.BAT"); }), FailureKind::outOfMemory);
    // A failed start must give the keyboard back to the caller too, or it would go on without it.
    EXPECT_TRUE(m.keyboardTaken());
    // A missing interpreter is reported as an illegal function call, not as a missing file.
    m.faults().executeError = DosError::fileNotFound;
    EXPECT_EQ(failureOf([&] { runCommand(m, "SEND.BAT"); }), FailureKind::illegalFunctionCall);
    EXPECT_EQ(m.executions().size(), 1u);
}

TEST(ClockText, TimeRoundsToTheNearestSecond) {
    // Hundredths from 50 up add a second, and the carry runs through minutes and hours:
    // 13:59:59.50 becomes 14:00:00, and 23:59:59.50 wraps to midnight.
    const struct {
        int hour, minute, second, hundredths;
        const char* text;
    } cases[] = {
        {13, 5, 9, 49, "13:05:09"},   {13, 5, 9, 50, "13:05:10"}, {13, 59, 59, 50, "14:00:00"},
        {23, 59, 59, 50, "00:00:00"}, {0, 0, 0, 0, "00:00:00"},   {9, 8, 7, 99, "09:08:08"},
    };
    for (const auto& c : cases) {
        DateTime now{2000, 1, 2, c.hour, c.minute, c.second, c.hundredths};
        EXPECT_EQ(timeText(now), c.text);
    }
}

TEST(ClockText, DateAndMachineReading) {
    EXPECT_EQ(dateText(DateTime{2000, 1, 2}), "01-02-2000");
    EXPECT_EQ(dateText(DateTime{1999, 12, 31}), "12-31-1999");
    MemoryMachine m;
    m.setClock(DateTime{2024, 12, 31, 23, 59, 59, 50});
    EXPECT_EQ(timeText(m), "00:00:00");
    EXPECT_EQ(dateText(m), "12-31-2024"); // the rounding never moves the date
}

TEST(Pause, Ticks) {
    // The figures fit 18.2 ticks a second, rounded to the nearest: 3 seconds are 54.6, so 55, and
    // 4 are 72.8, so 73. Outside 1 to 131071 seconds there is no limit.
    const struct {
        std::int32_t seconds;
        std::optional<std::uint32_t> ticks;
    } cases[] = {
        {1, 18},
        {2, 36},
        {3, 55},
        {4, 73},
        {5, 91},
        {10, 182},
        {131071, 2385492},
        {0, std::nullopt},
        {-1, std::nullopt},
        {131072, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pauseTicks(c.seconds), c.ticks) << c.seconds;

    MemoryMachine m;
    // Pauses count from 0, so the key falls in the second one, which has no time limit.
    m.keyDuringPause(1);
    pause(m, 3);
    pause(m, 0);
    ASSERT_EQ(m.pauses().size(), 2u);
    EXPECT_EQ(m.pauses()[0].ticks, 55u);
    EXPECT_EQ(m.pauses()[1].ticks, std::nullopt);
    EXPECT_TRUE(m.pauses()[1].endedByKey);
}

TEST(DosErrors, OpenAndIoFailures) {
    MemoryMachine m;
    m.writeFile("C:\\A.TXT", "");
    m.faults().lockViolation.insert("C:\\A.TXT");
    Handle h;
    ASSERT_EQ(m.open("C:\\A.TXT", Access::read, Sharing::denyNone, h), DosError::accessDenied);
    EXPECT_EQ(openFailure(m, DosError::accessDenied), FailureKind::permissionDenied);
    // This second failing open matters: accessDenied meant permissionDenied just after the lock
    // violation, but the table below expects pathAccess for the same code. The answer depends on
    // the machine's latest open.
    ASSERT_EQ(m.open("C:\\", Access::read, Sharing::denyNone, h), DosError::pathNotFound);
    // Errors about finding or opening a file keep their own kinds on open but become pathAccess
    // during input or output. Sharing, lock and hardware errors give the same kind in both.
    const struct {
        DosError error;
        FailureKind open, io;
    } cases[] = {
        {DosError::pathNotFound, FailureKind::pathNotFound, FailureKind::pathAccess},
        {DosError::tooManyOpenFiles, FailureKind::tooManyFiles, FailureKind::pathAccess},
        {DosError::cannotMake, FailureKind::tooManyFiles, FailureKind::pathAccess},
        {DosError::fileNotFound, FailureKind::fileNotFound, FailureKind::pathAccess},
        {DosError::sharingViolation, FailureKind::permissionDenied, FailureKind::permissionDenied},
        {DosError::lockViolation, FailureKind::permissionDenied, FailureKind::permissionDenied},
        {DosError::accessDenied, FailureKind::pathAccess, FailureKind::pathAccess},
        {DosError::writeProtected, FailureKind::permissionDenied, FailureKind::permissionDenied},
        {DosError::driveNotReady, FailureKind::diskNotReady, FailureKind::diskNotReady},
        {DosError::unknownMedia, FailureKind::diskMedia, FailureKind::diskMedia},
        {DosError::writeFault, FailureKind::deviceFault, FailureKind::deviceFault},
        {DosError::crcError, FailureKind::deviceIO, FailureKind::deviceIO},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(openFailure(m, c.error), c.open) << static_cast<int>(c.error);
        EXPECT_EQ(ioFailure(m, c.error), c.io) << static_cast<int>(c.error);
    }
}

} // namespace
