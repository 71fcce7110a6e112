// Start-up: the configuration, the record test and the ends of a run that
// never gets further.
#include "run/config.h"
#include "station.h"

#include "host/open_file_table.h"
#include "input/field_reader.h"

#include <gmock/gmock.h>

namespace tolvane::run::test {
namespace {

// The leading blank and CR LF belong to the expected text, so a test can compare a screen that
// holds nothing else with it as a whole.
const char* const closingLines = " \r\nEXITING WITH ERRORLEVEL 1\r\n";

TEST_F(Station, MissingConfigurationReportsFileNotFoundAndTouchesNothing) {
    // A decoy, next to the one the fixture wrote in C:\STATION. Neither may be picked up: the
    // configuration is looked for in the current folder only.
    machine.writeFile("C:\\OTHER\\TOLVANE.CFG", "elsewhere");
    const auto before = machine.allFiles();
    // Started from a folder without a configuration (run() would start it
    // from the station's).
    machine.setCurrent('C', "\\BGFAX");
    EXPECT_EQ(runProgram(machine), 1);
    EXPECT_EQ(screen(),
              std::string("File Not Found ERROR.....Check configuration file\r\n") + closingLines);
    // All files are compared, the lock included, so a run that fails here must not have created
    // its lock file yet.
    EXPECT_EQ(machine.allFiles(), before);
    // Why, for the operator, on standard error: the screen is as above.
    EXPECT_EQ(machine.diagnostics(), "tolvane: file not found: opening the configuration "
                                     "C:\\BGFAX\\TOLVANE.CFG: File not found\n");
    // ASSERT, not EXPECT, because the next line reads the first pause and there must be one.
    ASSERT_EQ(machine.pauses().size(), 1u);
    EXPECT_EQ(machine.pauses()[0].ticks, 55u);
    EXPECT_FALSE(machine.keyboardTaken());
}

TEST_F(Station, NineValuesEndWithTheClosingLinesOnly) {
    // One value short of the ten that are read. The ninth has its CR LF, so it is the tenth read
    // that fails.
    config("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(screen(), closingLines);
    EXPECT_TRUE(machine.pauses().empty());
    EXPECT_EQ(machine.diagnostics(),
              "tolvane: input past end: reading the configuration C:\\STATION\\TOLVANE.CFG: the "
              "data ends before the next value (are the lines ended with CR LF?)\n");
}

struct ConfigCase {
    const char* name;
    const char* text;
    Config expected;
    bool holds;
};

// GoogleTest finds this by the argument's type and prints the case's name instead of the raw bytes
// of the struct.
void PrintTo(const ConfigCase& c, std::ostream* out) {
    *out << c.name;
}

class LoadConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(LoadConfig, TakesTheTenPositions) {
    host::MemoryMachine machine;
    machine.writeFile("C:\\TOLVANE.CFG", GetParam().text);
    host::OpenFileTable files;
    input::FieldReader reader(machine, files);
    const Config c = loadConfig(reader);
    const Config& e = GetParam().expected;
    EXPECT_EQ(c.recordPath, e.recordPath);
    EXPECT_EQ(c.senderListPath, e.senderListPath);
    EXPECT_EQ(c.logPath, e.logPath);
    EXPECT_EQ(c.forwardNumber, e.forwardNumber);
    EXPECT_EQ(c.faxDirectory, e.faxDirectory);
    EXPECT_EQ(c.holdUntil, e.holdUntil);
    EXPECT_EQ(c.holdMode, e.holdMode);
    // Only a lone Y or y holds: "YES" and a quoted "Y " do not.
    EXPECT_EQ(holdsNewFaxes(c), GetParam().holds);
    EXPECT_TRUE(files.empty()) << "the file is closed once read";
}

// Positions 3 to 6 and 8 to 10 of the ten; the a, b and c of the texts below fill positions 1, 2
// and 7, which are dropped.
const Config standard{"REC", "LIST", "LOG", "555", "C:\\FAX", "08:00", "Y"};

// A comma and a line end both end a value. Blanks around a bare value go, those inside quotes
// stay. In emptyLineTakesAPosition the empty line becomes position 3, which moves the rest down by
// one: 555 lands in the dropped position 7, 08:00 becomes the hold mode, and Y is never read.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadConfig,
    ::testing::Values(
        ConfigCase{"tenLines",
                   "a\r\nb\r\nREC\r\nLIST\r\nLOG\r\n555\r\nc\r\nC:\\FAX\r\n08:00\r\nY\r\n",
                   standard, true},
        ConfigCase{"oneLine", "a,b,REC,LIST,LOG,555,c,C:\\FAX,08:00,Y", standard, true},
        ConfigCase{"mixedAndLinesAfterIgnored",
                   "a,b\r\nREC,LIST\r\nLOG\r\n555,c,C:\\FAX\r\n08:00\r\nY\r\nnever read\r\n",
                   standard, true},
        ConfigCase{"quotedKeepBlanks",
                   "a,b,\"REC \", LIST ,LOG,\" 555\",c,C:\\FAX,08:00,\"Y \"\r\n",
                   Config{"REC ", "LIST", "LOG", " 555", "C:\\FAX", "08:00", "Y "}, false},
        ConfigCase{"emptyLineTakesAPosition",
                   "a\r\nb\r\n\r\nREC\r\nLIST\r\nLOG\r\n555\r\nc\r\nC:\\FAX\r\n08:00\r\nY\r\n",
                   Config{"", "REC", "LIST", "LOG", "c", "C:\\FAX", "08:00"}, false},
        ConfigCase{"lowerCaseYWithBlanks", "a,b,REC,LIST,LOG,555,c,C:\\FAX,08:00,  y  ",
                   Config{"REC", "LIST", "LOG", "555", "C:\\FAX", "08:00", "y"}, true},
        ConfigCase{"yesForwards", "a,b,REC,LIST,LOG,555,c,C:\\FAX,08:00,YES",
                   Config{"REC", "LIST", "LOG", "555", "C:\\FAX", "08:00", "YES"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Station, HiddenRecordTakesTheNoRecordPath) {
    receive("FAX0001.FAX", "+1 555 0199");
    // Must follow receive(), which creates the record. The record test passes over a hidden file,
    // so the run behaves as if no fax had come.
    machine.setAttributes(recordPath, host::Attributes{.hidden = true});
    setTime(9, 0, 0); // before the hold time
    EXPECT_EQ(run(), 3) << "the record exists for the open, so the request screen ends the run";
    EXPECT_TRUE(exists(recordPath));
    EXPECT_FALSE(exists(logPath));
    EXPECT_TRUE(scriptsRun().empty());
}

// Another run of the station holds the lock and, before it ends, handles
// the fax whose record this run was started for: this run, once it has the
// lock, finds no record and an empty queue.
TEST_F(Station, TheStationLockIsTakenBeforeTheRecordTest) {
    receive("FAX0001.FAX", "+1 555 0199");
    setTime(19, 0, 0); // past the hold time
    // The callback plays the other run's work during the wait. A record test made before the lock
    // would still have seen the record and gone on with a fax that is no longer there.
    machine.lockElsewhere(lockPath, [](host::MemoryMachine& m) {
        m.remove(recordPath);
        m.remove(std::string(faxDir) + "\\FAX0001.FAX");
    });
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(machine.lockWaits(), 1);
    // The lock is still held when runProgram returns: the run does not give it up by itself.
    EXPECT_TRUE(machine.holdsLock(lockPath));
    EXPECT_TRUE(scriptsRun().empty());
    EXPECT_THAT(screen(), ::testing::HasSubstr("NOTHING TO SEND"));
    EXPECT_FALSE(exists(logPath));
}

TEST_F(Station, ABreakWhileWaitingForTheStationLockEndsTheRunWithNothingDone) {
    receive("FAX0001.FAX", "+1 555 0199");
    machine.lockElsewhere(lockPath);
    machine.breakDuringLockWait();
    // Taken after receive(), so the comparison below also proves that the waiting fax and its
    // record are left as they came.
    const auto before = machine.allFiles();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(screen(), "*Break*");
    EXPECT_FALSE(machine.holdsLock(lockPath));
    EXPECT_EQ(filesBesidesTheLock(), before);
    EXPECT_TRUE(scriptsRun().empty());
}

} // namespace
} // namespace tolvane::run::test
