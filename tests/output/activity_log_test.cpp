// The four log line forms, byte for byte, with the clock read as each item
// is written.
#include "output/activity_log.h"

#include "output_support.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tolvane::output::testing {
namespace {

using host::DateTime;

// Written in the resolved form, since tests compare it with fullPath() and with the machine's list
// of syncs.
constexpr const char* logPath = "C:\\FAX\\TOLVANE.LOG";

// Each test starts with the folder present, no log in it, and a clock fixed at 13:05:09 and 49
// hundredths. That is below half a second, so the lines show 13:05:09.
class ActivityLogTest : public OutputTest {
  protected:
    void SetUp() override {
        machine.makeDirectory("C:\\FAX");
        machine.setClock(DateTime{2024, 3, 5, 13, 5, 9, 49});
    }
    // Readings the clock gives one after another (the last one repeats).
    void scriptClock(std::vector<DateTime> readings) {
        // The lambda owns its copy of the readings and its position, so it can outlive this call,
        // and a new script starts at its first reading. With two readings the calls give index 0,
        // 1, 1 and so on. The list must not be empty, or size() - 1 would wrap round.
        machine.setClock([readings, next = std::size_t{0}]() mutable {
            const DateTime reading = readings[std::min(next, readings.size() - 1)];
            ++next;
            return reading;
        });
    }
    std::string logged() { return contents(logPath); }
};

TEST_F(ActivityLogTest, ForwardedEndsWithABlank) {
    // The name's own trailing blank is kept, so two blanks stand before "received". An empty
    // result means the line was written.
    EXPECT_FALSE(logForwarded(writer, machine, logPath, "FAX0001.FAX ", "+1 555 1234"));
    EXPECT_TRUE(writer.isOpen()); // the caller closes it
    const std::string line = "Fax file FAX0001.FAX  received at 13:05:09 on 03-05-2024 from "
                             "+1 555 1234 was forwarded \r\n";
    EXPECT_EQ(logged(), line); // but the line is on the disk already
    writer.close();
    EXPECT_EQ(logged(), line);
}

// Each line reaches the disk, synced, before its call returns: the file,
// and the folder once, when the line made the log.
TEST_F(ActivityLogTest, EveryLineIsSyncedBeforeItsCallReturns) {
    logHeld(writer, logPath, "A.FAX", "18:00");
    EXPECT_EQ(machine.syncs(), (std::vector<std::string>{"C:\\FAX", logPath}));
    EXPECT_FALSE(logDispatched(writer, machine, logPath, "A.REC", "1"));
    logSendFailed(writer, machine, logPath, "B.REC", "B.BAD", 2);
    writer.close();
    // The log was closed above, so this call opens it again. The file exists by now, so the
    // expected list has no second folder sync.
    logNotForwarded(writer, machine, logPath, "C.FAX", "ID");
    EXPECT_EQ(machine.syncs(),
              (std::vector<std::string>{"C:\\FAX", logPath, logPath, logPath, logPath}));
    const std::string all = logged();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 4);
}

TEST_F(ActivityLogTest, NotForwardedEndsWithoutOne) {
    // Blanks around the sender are not trimmed: its two trailing ones and the one before "was"
    // make three.
    logNotForwarded(writer, machine, logPath, "FAX0001.FAX", "  SPAMMER  ");
    writer.close();
    EXPECT_EQ(logged(), "Fax file FAX0001.FAX received at 13:05:09 on 03-05-2024 from "
                        "  SPAMMER   was not forwarded\r\n");
}

TEST_F(ActivityLogTest, Held) {
    logHeld(writer, logPath, "FAX0001.FAX", "18:00:00");
    EXPECT_TRUE(writer.isOpen());
    writer.close();
    EXPECT_EQ(logged(), "FAX FAX0001.FAX HELD UNTIL 18:00:00\r\n");
}

TEST_F(ActivityLogTest, DispatchedNamesTheQueuedFile) {
    EXPECT_FALSE(logDispatched(writer, machine, logPath, "FAX0001.REC", "5551234"));
    EXPECT_TRUE(writer.isOpen()); // stays open for the next line
    // An empty number keeps the blanks on both sides of it, hence two between TO and AT.
    EXPECT_FALSE(logDispatched(writer, machine, logPath, "FAX0002.REC", ""));
    writer.close();
    EXPECT_EQ(logged(), "FAX FAX0001.REC SENT TO 5551234 AT 13:05:09 On 03-05-2024\r\n"
                        "FAX FAX0002.REC SENT TO  AT 13:05:09 On 03-05-2024\r\n");
}

TEST_F(ActivityLogTest, FailedSendings) {
    logSendFailed(writer, machine, logPath, "FAX0001.REC", "FAX0001.BAD", 2);
    EXPECT_TRUE(writer.isOpen());
    EXPECT_FALSE(logDispatched(writer, machine, logPath, "FAX0002.REC", "5551234"));
    writer.close();
    logForwardFailed(writer, machine, logPath, "FAX0003.FAX", "+1 555 0142", 137);
    writer.close();
    EXPECT_EQ(logged(), "FAX FAX0001.REC FAILED, KEPT AS FAX0001.BAD, ERRORLEVEL 2 AT 13:05:09 On "
                        "03-05-2024\r\n"
                        "FAX FAX0002.REC SENT TO 5551234 AT 13:05:09 On 03-05-2024\r\n"
                        "Fax file FAX0003.FAX received at 13:05:09 on 03-05-2024 from +1 555 0142"
                        " was NOT forwarded, sending failed with ERRORLEVEL 137\r\n");
}

TEST_F(ActivityLogTest, ThreeDispatchedLinesInOneFile) {
    // The first call opens the log and the later ones carry on with the open writer, because
    // opening it a second time would be refused.
    for (const char* name : {"A.FAX", "B.FAX", "C.FAX"})
        EXPECT_FALSE(logDispatched(writer, machine, logPath, name, "1"));
    // Each line is on the disk as soon as it is written, the log still open.
    EXPECT_TRUE(writer.isOpen());
    EXPECT_EQ(logged(), "FAX A.FAX SENT TO 1 AT 13:05:09 On 03-05-2024\r\n"
                        "FAX B.FAX SENT TO 1 AT 13:05:09 On 03-05-2024\r\n"
                        "FAX C.FAX SENT TO 1 AT 13:05:09 On 03-05-2024\r\n");
    // Closing through the table must neither add to the lines nor repeat them, since they are
    // already out.
    files.closeAll();
    EXPECT_EQ(logged(), "FAX A.FAX SENT TO 1 AT 13:05:09 On 03-05-2024\r\n"
                        "FAX B.FAX SENT TO 1 AT 13:05:09 On 03-05-2024\r\n"
                        "FAX C.FAX SENT TO 1 AT 13:05:09 On 03-05-2024\r\n");
}

TEST_F(ActivityLogTest, AMissingLogIsCreatedAndAnExistingOneKeepsItsContents) {
    logHeld(writer, logPath, "A.FAX", "18:00");
    writer.close();
    EXPECT_EQ(logged(), "FAX A.FAX HELD UNTIL 18:00\r\n");
    // A trailing 1Ah marks the end of a DOS text file. Appending has to take its place, or the new
    // line would lie behind the mark.
    machine.writeFile(logPath, "earlier line\r\n\x1A");
    logHeld(writer, logPath, "B.FAX", "18:00");
    writer.close();
    EXPECT_EQ(logged(), "earlier line\r\nFAX B.FAX HELD UNTIL 18:00\r\n");
}

TEST_F(ActivityLogTest, TheLogPathResolvesAgainstTheCurrentDirectory) {
    machine.setCurrentDirectory('C', "\\FAX");
    logHeld(writer, "tolvane.log", "A.FAX", "18:00");
    EXPECT_EQ(writer.fullPath(), logPath);
    writer.close();
    EXPECT_EQ(logged(), "FAX A.FAX HELD UNTIL 18:00\r\n");
}

TEST_F(ActivityLogTest, TheTimeRoundsToTheNearestSecond) {
    // 60 hundredths round 59 seconds up to 60, which carries through the minute and the hour, so
    // 23:59:59.60 becomes 00:00:00.
    machine.setClock(DateTime{2024, 12, 31, 23, 59, 59, 60});
    EXPECT_FALSE(logDispatched(writer, machine, logPath, "A.FAX", "1"));
    writer.close();
    // The rounding carries into the hours only; the date is read as it is.
    EXPECT_EQ(logged(), "FAX A.FAX SENT TO 1 AT 00:00:00 On 12-31-2024\r\n");
}

TEST_F(ActivityLogTest, ADateReadAfterMidnightIsTheNextDay) {
    const DateTime beforeMidnight{2024, 12, 31, 23, 59, 59, 40};
    const DateTime afterMidnight{2025, 1, 1, 0, 0, 0, 5};
    // The time comes from the first reading and the date from the second, so a line written across
    // midnight pairs 23:59:59 with the new day. The 40 hundredths round down and keep the time
    // before midnight.
    scriptClock({beforeMidnight, afterMidnight});
    EXPECT_FALSE(logForwarded(writer, machine, logPath, "A.FAX", "ID"));
    writer.close();
    EXPECT_EQ(logged(), "Fax file A.FAX received at 23:59:59 on 01-01-2025 from ID was "
                        "forwarded \r\n");
    // The first script has run to its last reading and would go on repeating it, so the second
    // line needs a fresh one.
    scriptClock({beforeMidnight, afterMidnight});
    EXPECT_FALSE(logDispatched(writer, machine, logPath, "A.FAX", "1"));
    writer.close();
    // The log holds both lines by now. The search is case-sensitive, so "FAX A" passes over "Fax
    // file A.FAX" and finds the dispatched line.
    EXPECT_EQ(logged().substr(logged().find("FAX A")),
              "FAX A.FAX SENT TO 1 AT 23:59:59 On 01-01-2025\r\n");
}

// The fax name and the sender come from the phone line: a byte below 20h
// or 7Fh in them is written as "?", every other byte as it is.
TEST_F(ActivityLogTest, ControlBytesFromTheRecordAreWrittenAsQuestionMarks) {
    const std::string name = "F\x1b[2J\x7f.FAX";
    // The four control bytes become four question marks, while 80h and FFh stay. The trailing
    // blank stays too, which gives two blanks before "was".
    const std::string sender = "\a\t\r\nA\x80\xff ";
    EXPECT_FALSE(logForwarded(writer, machine, logPath, name, sender));
    writer.close();
    logNotForwarded(writer, machine, logPath, name, sender);
    writer.close();
    logForwardFailed(writer, machine, logPath, name, sender, 2);
    writer.close();
    // The name is filtered here as well, but the hold time is not part of the fax record and its
    // 01h byte goes through unchanged.
    logHeld(writer, logPath, name, "18:00\x01");
    writer.close();
    const std::string received =
        "Fax file F?[2J?.FAX received at 13:05:09 on 03-05-2024 from ????A\x80\xff ";
    EXPECT_EQ(logged(), received + " was forwarded \r\n" + received + " was not forwarded\r\n" +
                            received + " was NOT forwarded, sending failed with ERRORLEVEL 2\r\n" +
                            "FAX F?[2J?.FAX HELD UNTIL 18:00\x01\r\n");
}

TEST_F(ActivityLogTest, ALogOpenForReadingIsNotAppendedTo) {
    // The table alone causes this refusal, as no such file is on the disk. The check must come
    // before the log is created, which the last line confirms.
    FakeOpenFile list(logPath, host::OpenMode::read);
    files.add(list);
    EXPECT_EQ(failureOf([&] { logHeld(writer, logPath, "A.FAX", "18:00"); }),
              FailureKind::fileAlreadyOpen);
    files.remove(list);
    EXPECT_FALSE(machine.fileExists(logPath));
}

TEST_F(ActivityLogTest, AFullDiskShowsAtTheLineAndLeavesNoPartOfIt) {
    machine.writeFile(logPath, "an earlier line\r\n");
    // The held line takes 28 bytes, so 8 of them would fit. Those must be taken back, or the next
    // line would be joined to a fragment.
    machine.faults().freeBytes = 8;
    EXPECT_EQ(failureOf([&] { logHeld(writer, logPath, "A.FAX", "18:00"); }),
              FailureKind::diskFull);
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(logged(), "an earlier line\r\n");
}

// A sent fax's line that the disk cannot take is given back, not raised:
// the caller still has the fax to take out of the queue.
TEST_F(ActivityLogTest, ADispatchLineThatDoesNotFitIsGivenBack) {
    machine.writeFile(logPath, "an earlier line\r\n");
    machine.faults().freeBytes = 8;
    const std::optional<failure::Failure> missing =
        logDispatched(writer, machine, logPath, "FAX0001.REC", "5551234");
    // A fatal check, because the lines below dereference the optional.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind, FailureKind::diskFull);
    EXPECT_EQ(missing->detail.dosPath, logPath);
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(logged(), "an earlier line\r\n");
}

} // namespace
} // namespace tolvane::output::testing
