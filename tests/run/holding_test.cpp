// Holding new faxes, and dispatching the queue once the hold time has passed.
#include "station.h"

#include "support/expected_scripts.h"
#include "support/vt100.h"

#include <gmock/gmock.h>

#include <map>
#include <ostream>

namespace tolvane::run::test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;

std::string inFax(std::string_view name) {
    return std::string(faxDir) + "\\" + std::string(name);
}

std::string dispatchLine(std::string_view recName, std::string_view time = "10:15:00") {
    return "FAX " + std::string(recName) + " SENT TO 5551234 AT " + std::string(time) +
           " On 12-22-2026\r\n";
}

std::string retryScript(std::string_view rec) {
    return tolvane::test::retryScript(std::string(rec), "5551234");
}

class Holding : public Station {
  protected:
    Holding() {
        Settings s;
        s.holdMode = "y";
        configure(s); // hold until 18:00:00
    }
};

TEST_F(Holding, BeforeTheHoldTimeTheFaxJoinsTheQueue) {
    receive("FAX0003.FAX", "+1 555 0142");
    EXPECT_EQ(run(), 3);
    EXPECT_THAT(scriptsRun(), ElementsAre("NAME.BAT")) << "SEND.BAT is written but never run";
    EXPECT_EQ(scriptTexts[0], "COPY FAX0003.FAX *.REC\r\n");
    EXPECT_EQ(file(inFax("FAX0003.REC")), "fax from +1 555 0142");
    EXPECT_FALSE(exists(recordPath));
    EXPECT_FALSE(exists(inFax("SEND.BAT")));
    EXPECT_FALSE(exists(inFax("NAME.BAT")));
    EXPECT_EQ(log(), "FAX FAX0003.FAX HELD UNTIL 18:00:00\r\n");
    EXPECT_THAT(screen(), HasSubstr("Please consider supporting the SHAREWARE concept\r\n \r\n"));
    EXPECT_THAT(screen(), EndsWith("EXITING WITH ERRORLEVEL 3"));
}

TEST_F(Holding, PastTheHoldTimeTheWholeQueueGoesOut) {
    setTime(18, 0, 0);
    queue("FAX0001.REC");
    receive("FAX0003.FAX", "+1 555 0142");
    EXPECT_EQ(run(), 3);
    EXPECT_THAT(scriptsRun(), ElementsAre("NAME.BAT", "SEND.BAT", "SEND.BAT"));
    EXPECT_EQ(scriptTexts[1], retryScript("FAX0001.REC"));
    EXPECT_EQ(scriptTexts[2], retryScript("FAX0003.REC"));
    EXPECT_EQ(log(), "FAX FAX0003.FAX HELD UNTIL 18:00:00\r\n" +
                         dispatchLine("FAX0001.REC", "18:00:00") +
                         dispatchLine("FAX0003.REC", "18:00:00"));
    EXPECT_FALSE(exists(inFax("FAX0001.REC")));
    EXPECT_FALSE(exists(inFax("FAX0003.REC")));
    EXPECT_FALSE(exists(inFax("SEND.BAT")));
    EXPECT_THAT(screen(), HasSubstr(std::string(23, ' ') + "Time to wake up and goto work\r\n"));
    EXPECT_THAT(screen(), HasSubstr(std::string(27, ' ') + "NOTHING TO SEND\r\n"));
}

TEST_F(Station, NoRecordBeforeTheHoldTimeEndsInRedWithFileNotFound) {
    machine.setStdoutIsConsole(true);
    queue("FAX0001.REC");
    const auto before = machine.allFiles();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(filesBesidesTheLock(), before);
    tolvane::test::Vt100 terminal;
    terminal.feed(machine.output());
    EXPECT_EQ(terminal.rowText(1).substr(0, 49),
              "File Not Found ERROR.....Check configuration file");
    EXPECT_EQ(terminal.cell(1, 1).foreground, 4);
    EXPECT_EQ(terminal.rowText(3).substr(0, 25), "EXITING WITH ERRORLEVEL 1");
    EXPECT_EQ(terminal.cell(3, 1).foreground, 4);
}

TEST_F(Station, NoRecordPastTheHoldTimeWithAnEmptyQueue) {
    setTime(18, 0, 1);
    EXPECT_EQ(run(), 3);
    EXPECT_TRUE(scriptsRun().empty());
    EXPECT_FALSE(exists(logPath));
    ASSERT_EQ(machine.pauses().size(), 3u); // wake-up, nothing to send, closing
    EXPECT_EQ(machine.pauses()[0].ticks, 36u);
}

TEST_F(Station, ThreeQueuedFaxesThreePassesBesideAnotherFaxsMark) {
    Settings s;
    s.holdUntil = "08:00"; // a prefix of the clock text: the hold time has passed
    configure(s);
    setTime(8, 0, 0);
    machine.writeFile(logPath, "earlier\r\n");
    queue("FAX0001.REC");
    queue("FAX0002.REC");
    queue("FAX0003.REC");
    queue("FAX0000.BAD");
    EXPECT_EQ(run(), 3);
    ASSERT_EQ(scriptTexts.size(), 3u);
    EXPECT_EQ(scriptTexts[0], retryScript("FAX0001.REC"));
    EXPECT_EQ(scriptTexts[2], retryScript("FAX0003.REC"));
    EXPECT_EQ(log(), "earlier\r\n" + dispatchLine("FAX0001.REC", "08:00:00") +
                         dispatchLine("FAX0002.REC", "08:00:00") +
                         dispatchLine("FAX0003.REC", "08:00:00"));
    EXPECT_TRUE(exists(inFax("FAX0000.BAD"))) << "another fax's mark is left alone";
    EXPECT_THAT(machine.listDirectory(faxDir), ElementsAre("FAX0000.BAD", "TOLVANE.LCK"));
}

TEST_F(Station, HoldTimeComparesAsText) {
    Settings s;
    s.holdUntil = "08:00";
    configure(s);
    setTime(7, 59, 59);
    EXPECT_EQ(run(), 1);
}

// --- failures in the dispatch loop -------------------------------------------

class Dispatch : public Station {
  protected:
    Dispatch() {
        setTime(19, 0, 0);
        queue("FAX0001.REC");
        queue("FAX0002.REC");
        queue("FAX0003.REC");
    }
};

TEST_F(Dispatch, TooLittleMemoryOnTheFirstPassReportsOnTheScreenOnly) {
    machine.faults().executeError = host::DosError::insufficientMemory;
    machine.faults().executeErrorOnce = true;
    EXPECT_EQ(run(), 1);
    EXPECT_THAT(screen(), EndsWith("Out of Memory ERROR\r\n \r\nEXITING WITH ERRORLEVEL 1\r\n"));
    EXPECT_FALSE(exists(logPath)) << "the trap neither opens nor creates the log";
    EXPECT_TRUE(exists(inFax("FAX0001.REC")));
    EXPECT_TRUE(exists(inFax("SEND.BAT")));
}

TEST_F(Dispatch, TooLittleMemoryOnTheSecondPassGoesToTheOpenLog) {
    machine.setProgramHandler(
        [this](host::MemoryMachine& m, std::string_view, const std::vector<std::string>& args) {
            m.faults().executeError = host::DosError::insufficientMemory; // from the next start on
            return interpret(m, args);
        });
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(log(), dispatchLine("FAX0001.REC", "19:00:00") + "Out of Memory ERROR\r\n");
    EXPECT_THAT(screen(), EndsWith("Out of Memory ERROR\r\n \r\nEXITING WITH ERRORLEVEL 1\r\n"));
    EXPECT_FALSE(exists(inFax("FAX0001.REC")));
    EXPECT_TRUE(exists(inFax("FAX0002.REC")));
    EXPECT_TRUE(exists(inFax("FAX0003.REC")));
    EXPECT_TRUE(exists(inFax("SEND.BAT")));
    EXPECT_EQ(scriptTexts.size(), 1u) << "no further fax is sent";
}

TEST_F(Dispatch, FileNotFoundWithTheLogOpenWritesNothingToTheLog) {
    // The script of the second pass removes its own queued fax, so the
    // program's deletion finds nothing.
    machine.setProgramHandler(
        [this](host::MemoryMachine& m, std::string_view, const std::vector<std::string>& args) {
            if (scriptTexts.size() == 1) m.remove(inFax("FAX0002.REC"));
            return interpret(m, args);
        });
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(log(),
              dispatchLine("FAX0001.REC", "19:00:00") + dispatchLine("FAX0002.REC", "19:00:00"));
    EXPECT_THAT(screen(), EndsWith("File Not Found ERROR.....Check configuration file\r\n \r\n"
                                   "EXITING WITH ERRORLEVEL 1\r\n"));
    EXPECT_TRUE(exists(inFax("FAX0003.REC")));
}

TEST_F(Dispatch, ReadOnlyQueuedFaxStaysQueuedAfterItsLine) {
    machine.setAttributes(inFax("FAX0001.REC"), host::Attributes{.readOnly = true});
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(log(), dispatchLine("FAX0001.REC", "19:00:00"));
    EXPECT_TRUE(exists(inFax("FAX0001.REC")));
    EXPECT_EQ(scriptTexts.size(), 1u);
}

// The third fax has gone out when its line does not fit: it still leaves
// the queue, so that no later run sends it again, and the run fails with
// the disk full, naming the fax whose line is missing.
TEST_F(Dispatch, ASentFaxWhoseLineTheDiskCannotTakeStillLeavesTheQueue) {
    const auto line = [](int n) {
        return dispatchLine("FAX000" + std::to_string(n) + ".REC", "19:00:00");
    };
    machine.setProgramHandler(
        [this](host::MemoryMachine& m, std::string_view, const std::vector<std::string>& args) {
            if (scriptTexts.size() == 2) m.faults().freeBytes = 5;
            return interpret(m, args);
        });
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(log(), line(1) + line(2)); // whole lines only
    EXPECT_THAT(screen(), EndsWith("Disk Full......Free some disk space\r\n \r\n"
                                   "EXITING WITH ERRORLEVEL 1\r\n"));
    EXPECT_THAT(machine.diagnostics(),
                HasSubstr("the line that FAX0003.REC was sent to 5551234 is missing"));
    EXPECT_FALSE(exists(inFax("FAX0003.REC")));

    machine.faults().freeBytes.reset();
    machine.clearOutput();
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(scriptTexts.size(), 3u) << "nothing is sent twice";
    EXPECT_THAT(screen(), HasSubstr("NOTHING TO SEND"));
}

// With every mark of the first fax taken there is nowhere to keep it should
// it fail: nothing is written or sent, and the run says so.
TEST_F(Dispatch, AFaxWithAllItsMarksTakenStaysQueuedUnsent) {
    queue("FAX0001.BAD");
    for (int n = 1; n <= 99; ++n)
        queue("FAX0001.B" + std::string(n < 10 ? "0" : "") + std::to_string(n));
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(scriptTexts.empty());
    EXPECT_FALSE(exists(inFax("SEND.BAT")));
    EXPECT_TRUE(exists(inFax("FAX0001.REC")));
    EXPECT_THAT(machine.diagnostics(),
                HasSubstr("FAX0001.BAD and FAX0001.B01 to FAX0001.B99 are all there"));
}

// A queued file with a device's name never reaches a script: the run
// stops there with the file still queued.
TEST_F(Station, AQueuedDeviceNameIsRefusedAndStaysQueued) {
    setTime(19, 0, 0);
    queue("AUX.REC");
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(scriptTexts.empty());
    EXPECT_TRUE(exists(inFax("AUX.REC")));
    EXPECT_THAT(machine.diagnostics(), HasSubstr("bad file name: writing a command script"));
}

TEST_F(Dispatch, FullDiskWritingTheSecondScriptGoesToTheOpenLog) {
    machine.setProgramHandler(
        [this](host::MemoryMachine& m, std::string_view, const std::vector<std::string>& args) {
            m.faults().freeBytes = 120; // the log line and part of the next script
            return interpret(m, args);
        });
    EXPECT_EQ(run(), 1);
    EXPECT_THAT(screen(), EndsWith("Disk Full......Free some disk space\r\n \r\n"
                                   "EXITING WITH ERRORLEVEL 1\r\n"));
    EXPECT_EQ(scriptTexts.size(), 1u);
    EXPECT_TRUE(exists(inFax("FAX0002.REC")));
}

// --- sendings that fail ------------------------------------------------------

// Three queued faxes past the hold time, sent through the real interpreter
// and fax line. Whatever the line does, every fax ends sent or kept whole as
// its own mark, and the log says which.
struct LineCase {
    const char* name;
    const char* outcomes;  // of the fax line's attempts, in order
    const char* oldMark;   // FAX0001.BAD before the run, or nullptr
    int interpreterStatus; // -1: the real interpreter; else a COMSPEC that only exits so
    int exitCode;
    std::vector<std::string> log;            // lines without the clock
    std::map<std::string, std::string> left; // the queue and the marks after the run
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class FailingLine : public Station, public ::testing::WithParamInterface<LineCase> {
  protected:
    FailingLine() {
        setTime(19, 0, 0);
        for (int n = 1; n <= 3; ++n)
            machine.writeFile(inFax(rec(n)), "fax " + std::to_string(n));
    }
    static std::string rec(int n) { return "FAX000" + std::to_string(n) + ".REC"; }
    std::map<std::string, std::string> queueAndMarks() const {
        std::map<std::string, std::string> left;
        for (const auto& name : machine.listDirectory(faxDir))
            if (name.ends_with(".REC") || name.find(".B") != std::string::npos)
                left[name] = file(inFax(name));
        return left;
    }
};

const std::string at = " AT 19:00:00 On 12-22-2026";

TEST_P(FailingLine, NoFaxIsLostAndNoneIsLoggedAsSentUnsent) {
    const LineCase& c = GetParam();
    realLine(c.outcomes);
    if (c.interpreterStatus >= 0)
        machine.setProgramHandler(
            [&c](host::MemoryMachine&, std::string_view, const std::vector<std::string>&) {
                return c.interpreterStatus;
            });
    if (c.oldMark) machine.writeFile(inFax("FAX0001.BAD"), c.oldMark);

    EXPECT_EQ(run(), c.exitCode) << screen();

    std::string expected;
    for (const std::string& line : c.log)
        expected += line + (line.ends_with("ERROR") ? "" : at) + "\r\n";
    EXPECT_EQ(log(), c.log.empty() ? "<missing>" : expected);
    EXPECT_EQ(queueAndMarks(), c.left);
    // Each failed sending has its line on standard error too, in the order
    // of the log.
    std::string failures;
    for (const std::string& line : c.log) {
        const std::size_t kept = line.find(" FAILED, KEPT AS ");
        if (kept == std::string::npos) continue;
        const std::size_t level = line.find(", ERRORLEVEL ");
        failures += "tolvane: " + line.substr(4, kept - 4) + " was not sent (ERRORLEVEL " +
                    line.substr(level + 13) + "), kept as " +
                    line.substr(kept + 17, level - kept - 17) + "\n";
    }
    EXPECT_EQ(machine.diagnostics(), failures);
    EXPECT_EQ(exists(inFax("SEND.BAT")), c.exitCode == 1) << "left only by a failed run";
    if (c.exitCode != 1) {
        EXPECT_THAT(screen(), EndsWith("EXITING WITH ERRORLEVEL " + std::to_string(c.exitCode)));
    }
}

const std::string sent1 = "FAX FAX0001.REC SENT TO 5551234",
                  sent2 = "FAX FAX0002.REC SENT TO 5551234",
                  sent3 = "FAX FAX0003.REC SENT TO 5551234";
std::string kept(int n, int status, const std::string& mark = "BAD") {
    const std::string name = "FAX000" + std::to_string(n);
    return "FAX " + name + ".REC FAILED, KEPT AS " + name + "." + mark + ", ERRORLEVEL " +
           std::to_string(status);
}
const std::map<std::string, std::string> allKept = {
    {"FAX0001.BAD", "fax 1"}, {"FAX0002.BAD", "fax 2"}, {"FAX0003.BAD", "fax 3"}};

INSTANTIATE_TEST_SUITE_P(
    Dispatch, FailingLine,
    ::testing::Values(
        LineCase{"EverySendingGoesOut", "0", nullptr, -1, 3, {sent1, sent2, sent3}, {}},
        // The retry went through: the first attempt's mark goes with the fax.
        LineCase{"FirstAttemptFails", "2,0", nullptr, -1, 3, {sent1, sent2, sent3}, {}},
        // Each fax tried twice; the retry script's copy keeps it.
        LineCase{"EveryAttemptFails",
                 "2",
                 nullptr,
                 -1,
                 4,
                 {kept(1, 2), kept(2, 2), kept(3, 2)},
                 allKept},
        LineCase{"FirstFaxFailsTwice",
                 "1,4,0",
                 nullptr,
                 -1,
                 4,
                 {kept(1, 4), sent2, sent3},
                 {{"FAX0001.BAD", "fax 1"}}},
        // Not worth a retry: no copy was made, the queued file becomes the mark.
        LineCase{"FatalError", "5", nullptr, -1, 4, {kept(1, 5), kept(2, 5), kept(3, 5)}, allKept},
        LineCase{"InterpreterExitsWithOne",
                 "0",
                 nullptr,
                 1,
                 4,
                 {kept(1, 1), kept(2, 1), kept(3, 1)},
                 allKept},
        // A copy cut short by an earlier run that was stopped: the fax gets
        // the next mark, and the part copy goes once the fax is kept.
        LineCase{"CutMarkOfAnEarlierRun",
                 "5",
                 "fax",
                 -1,
                 4,
                 {kept(1, 5, "B01"), kept(2, 5), kept(3, 5)},
                 {{"FAX0001.B01", "fax 1"}, {"FAX0002.BAD", "fax 2"}, {"FAX0003.BAD", "fax 3"}}},
        // The mark of another fax of the same name (the fax program numbers
        // its faxes round): it is left alone, this fax takes the next mark,
        // and the faxes behind it are tried as well.
        LineCase{"AnotherFaxsMark",
                 "5",
                 "another fax",
                 -1,
                 4,
                 {kept(1, 5, "B01"), kept(2, 5), kept(3, 5)},
                 {{"FAX0001.BAD", "another fax"},
                  {"FAX0001.B01", "fax 1"},
                  {"FAX0002.BAD", "fax 2"},
                  {"FAX0003.BAD", "fax 3"}}},
        LineCase{"AnotherFaxsMarkAndTheRetryGoesOut",
                 "2,0",
                 "another fax",
                 -1,
                 3,
                 {sent1, sent2, sent3},
                 {{"FAX0001.BAD", "another fax"}}},
        // A whole copy that a run cut short in its retry left: once the fax
        // has gone out, no mark may still hold it.
        LineCase{"MarkOfAnEarlierRunAndTheSendingGoesOut",
                 "0",
                 "fax 1",
                 -1,
                 3,
                 {sent1, sent2, sent3},
                 {}},
        // ... nor twice when it fails again: this pass's mark keeps it.
        LineCase{"MarkOfAnEarlierRunAndTheRetryFails",
                 "1,4,0",
                 "fax 1",
                 -1,
                 4,
                 {kept(1, 4, "B01"), sent2, sent3},
                 {{"FAX0001.B01", "fax 1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Held past the hold time, the run changes to the fax folder four times:
// before SEND.BAT, before NAME.BAT and on each of two passes.
TEST_F(Station, ARelativeFaxFolderIsTheSameFolderOnEveryChange) {
    Settings s;
    s.faxDirectory = "..\\BGFAX\\FAX"; // from the start-up folder C:\STATION
    s.holdMode = "Y";
    configure(s);
    setTime(19, 0, 0);
    queue("FAX0001.REC");
    receive("FAX0002.FAX", "+1 555 0142");
    EXPECT_EQ(run(), 3) << screen();
    EXPECT_EQ(log(), "FAX FAX0002.FAX HELD UNTIL 18:00:00\r\n" +
                         dispatchLine("FAX0001.REC", "19:00:00") +
                         dispatchLine("FAX0002.REC", "19:00:00"));
    EXPECT_THAT(machine.listDirectory(faxDir), ElementsAre("FAX0002.FAX", "TOLVANE.LCK"));
}

// --- a queue copy that fails -------------------------------------------------

// NAME.BAT's copy does not hold the whole fax: the run fails before the
// record goes, logs nothing, and the next run holds the fax again.
struct CopyFault {
    const char* name;
    // Runs NAME.BAT its faulty way; gives the interpreter's exit status.
    int (*copy)(host::MemoryMachine& m, const std::vector<std::string>& args);
};

void PrintTo(const CopyFault& c, std::ostream* out) {
    *out << c.name;
}

class FailingCopy : public Station, public ::testing::WithParamInterface<CopyFault> {};

TEST_P(FailingCopy, KeepsTheRecordAndTheNextRunHoldsTheFaxAgain) {
    Settings s;
    s.holdMode = "Y";
    configure(s);
    receive("FAX0003.FAX", "+1 555 0142");
    realLine("0");
    const auto real = [this](host::MemoryMachine& m, std::string_view program,
                             const std::vector<std::string>& args) {
        if (program == faxLine) return bgfax::runBgfax(m, args);
        noteScript(m, args);
        return command::runInterpreter(m, args, [] { return std::nullopt; });
    };
    machine.setProgramHandler([&](host::MemoryMachine& m, std::string_view program,
                                  const std::vector<std::string>& args) {
        if (args.size() == 2 && args[1] == "NAME.BAT") return GetParam().copy(m, args);
        return real(m, program, args);
    });

    EXPECT_EQ(run(), 1);
    EXPECT_THAT(
        screen(),
        EndsWith("Disk Full......Free some disk space\r\n \r\nEXITING WITH ERRORLEVEL 1\r\n"));
    EXPECT_TRUE(exists(recordPath));
    EXPECT_TRUE(exists(inFax("SEND.BAT")));
    EXPECT_FALSE(exists(inFax("FAX0003.REC")));
    EXPECT_FALSE(exists(logPath));

    machine.setProgramHandler(real);
    machine.clearOutput();
    EXPECT_EQ(run(), 3) << screen();
    EXPECT_EQ(file(inFax("FAX0003.REC")), "fax from +1 555 0142");
    EXPECT_FALSE(exists(recordPath));
    EXPECT_EQ(log(), "FAX FAX0003.FAX HELD UNTIL 18:00:00\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Hold, FailingCopy,
    ::testing::Values(
        // The disk fills up: the interpreter's COPY takes its part copy away.
        CopyFault{"FullDisk",
                  [](host::MemoryMachine& m, const std::vector<std::string>& args) {
                      m.faults().freeBytes = 5;
                      const int status =
                          command::runInterpreter(m, args, [] { return std::nullopt; });
                      m.faults().freeBytes.reset();
                      return status;
                  }},
        // The interpreter is killed halfway through the copy.
        CopyFault{"InterpreterKilled",
                  [](host::MemoryMachine& m, const std::vector<std::string>&) {
                      m.writeFile(std::string(faxDir) + "\\FAX0003.REC", "fax from");
                      return 128 + 9;
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tolvane::run::test
