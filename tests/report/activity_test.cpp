// The log's lines as tolvane-report reads them: each form as the run's own
// writer makes it, the lines of no form, and the log summed up by day.
#include "host/memory_machine.h"
#include "host/open_file_table.h"
#include "output/activity_log.h"
#include "output/line_writer.h"
#include "report/activity.h"
#include "run/context.h"
#include "run/failure_trap.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::report {
namespace {

using namespace std::string_literals;

// Tests the reading of the activity log from a single line up to the summary of a whole log. The
// fixture tests let the run's own writer or failure trap put one line into a log in memory, strip
// its line end and hand it to readEvent or runFailureMessage, so a change of wording on one side
// alone shows up here. The plain tests feed literal lines, days and texts. The Summarize tests
// join lines from small string helpers into a log and compare the counts by day, the sender lists
// and the unread lines.
constexpr const char* logPath = "C:\\FAX\\TOLVANE.LOG";

// Lines made by the writer of the run (output/activity_log.h).
class WrittenLines : public ::testing::Test {
  protected:
    WrittenLines() {
        machine.makeDirectory("C:\\FAX");
        // The dated forms take their day and time from this clock, so 12-24-2026 and 23:59:58 are
        // what the tests expect back.
        machine.setClock(host::DateTime{2026, 12, 24, 23, 59, 58, 0});
    }
    // Returns what one call wrote and nothing else: the log is emptied first, and the writer is
    // closed before the contents are read. A log that is gone gives "<missing>", which has no CR
    // LF and so fails in withoutLineEnd instead of passing for an empty line.
    std::string written(const std::function<void(output::LineWriter&)>& write) {
        machine.writeFile(logPath, "");
        write(writer);
        writer.close();
        return machine.fileContents(logPath).value_or("<missing>");
    }

    host::MemoryMachine machine;
    host::OpenFileTable files;
    // Declared after machine and files because members are constructed in the order of declaration
    // and the writer is built from both.
    output::LineWriter writer{machine, files};
};

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value. On an empty line
// size() - 2 wraps to a huge count, which substr cuts to the length there is, so the result is
// empty and nothing is thrown.
std::string withoutLineEnd(const std::string& line) {
    EXPECT_TRUE(line.ends_with("\r\n")) << line;
    return line.substr(0, line.size() - 2);
}

TEST_F(WrittenLines, EachFormIsReadBackWithItsValues) {
    using output::LineWriter;
    // The same day as the fixture's clock.
    const Day day{2026, 12, 24};
    const struct {
        const char* what;
        std::function<void(LineWriter&)> write;
        Kind kind;
        // Empty for the held form, whose line carries no date.
        std::optional<Day> day;
        std::string name, sender, detail;
        // Empty where the form has no ERRORLEVEL, which keeps "none" apart from a level of 0.
        std::optional<int> errorLevel;
    } cases[] = {
        {"forwarded",
         [&](LineWriter& log) {
             // The blanks that pad the name must come back too: the reader may not trim names or
             // senders.
             EXPECT_FALSE(
                 output::logForwarded(log, machine, logPath, "FAX1.FAX   ", "+1 555 0199"));
         },
         Kind::forwarded, day, "FAX1.FAX   ", "+1 555 0199", "", std::nullopt},
        {"forwarded, a sender with blanks at its end",
         [&](LineWriter& log) {
             EXPECT_FALSE(output::logForwarded(log, machine, logPath, "FAX1.FAX", "ACME   "));
         },
         Kind::forwarded, day, "FAX1.FAX", "ACME   ", "", std::nullopt},
        {"forwarded, no sender",
         [&](LineWriter& log) {
             EXPECT_FALSE(output::logForwarded(log, machine, logPath, "FAX1.FAX", ""));
         },
         Kind::forwarded, day, "FAX1.FAX", "", "", std::nullopt},
        {"screened out",
         [&](LineWriter& log) {
             output::logNotForwarded(log, machine, logPath, "FAX2.FAX", "  SPAMMER  ");
         },
         Kind::screenedOut, day, "FAX2.FAX", "  SPAMMER  ", "", std::nullopt},
        {"screened out, control bytes in the record",
         [&](LineWriter& log) {
             // Control bytes of the record reach the log as "?", one for one, so ESC and BEL come
             // back as "?", while 0x80 and 0xFF pass unchanged. The hold time of the held form is
             // different: its \x01 is expected back as it was.
             output::logNotForwarded(log, machine, logPath, "F\x1b[2J.FAX", "\aA\x80\xff");
         },
         Kind::screenedOut, day, "F?[2J.FAX", "?A\x80\xff", "", std::nullopt},
        {"a sender that looks like an ending",
         [&](LineWriter& log) {
             // The line ends in "from was forwarded was not forwarded", so the ending has to be
             // taken from the end of the line and not from the first words that look like one.
             output::logNotForwarded(log, machine, logPath, "F.FAX", "was forwarded");
         },
         Kind::screenedOut, day, "F.FAX", "was forwarded", "", std::nullopt},
        {"not forwarded: the sending failed",
         [&](LineWriter& log) {
             output::logForwardFailed(log, machine, logPath, "FAX3.FAX", "+1 555 0142", 137);
         },
         Kind::notForwarded, day, "FAX3.FAX", "+1 555 0142", "", 137},
        {"held", [&](LineWriter& log) { output::logHeld(log, logPath, "FAX4.FAX   ", "07:00:00"); },
         Kind::held, std::nullopt, "FAX4.FAX   ", "", "07:00:00", std::nullopt},
        {"held, a hold time of any text",
         [&](LineWriter& log) { output::logHeld(log, logPath, "FAX4.FAX", "7 AM\x01"); },
         Kind::held, std::nullopt, "FAX4.FAX", "", "7 AM\x01", std::nullopt},
        {"sent from the queue",
         [&](LineWriter& log) {
             // For the forms of the queue the number dialled is the detail, and the sender stays
             // empty.
             EXPECT_FALSE(output::logDispatched(log, machine, logPath, "FAX5.REC", "555 1234"));
         },
         Kind::sent, day, "FAX5.REC", "", "555 1234", std::nullopt},
        {"sent to no number",
         [&](LineWriter& log) {
             // With no number the text between "SENT TO" and "AT" is empty, and the line must
             // still be read as sent.
             EXPECT_FALSE(output::logDispatched(log, machine, logPath, "FAX5.REC", ""));
         },
         Kind::sent, day, "FAX5.REC", "", "", std::nullopt},
        {"failed, kept as .BAD",
         [&](LineWriter& log) {
             output::logSendFailed(log, machine, logPath, "FAX6.REC", "FAX6.BAD", 2);
         },
         Kind::failed, day, "FAX6.REC", "", "FAX6.BAD", 2},
        {"failed, kept as .B99",
         [&](LineWriter& log) {
             // Besides .BAD a kept fax may end in .B and two digits. 99 is tested here as the
             // highest, and .B00 is refused in LinesOfNoForm.
             output::logSendFailed(log, machine, logPath, "FAX6.REC", "FAX6.B99", 5);
         },
         Kind::failed, day, "FAX6.REC", "", "FAX6.B99", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = withoutLineEnd(written(c.write));
        const std::optional<Event> event = readEvent(line);
        // Must be an ASSERT, since the lines below dereference the event. A failure ends the test,
        // so the later cases do not run.
        ASSERT_TRUE(event) << line;
        EXPECT_EQ(event->kind, c.kind);
        EXPECT_EQ(event->day, c.day);
        // Day and time come together or not at all: a held line has neither, and its hold time
        // stands in detail.
        EXPECT_EQ(event->time, c.day ? "23:59:58" : "");
        EXPECT_EQ(event->name, c.name);
        EXPECT_EQ(event->sender, c.sender);
        EXPECT_EQ(event->detail, c.detail);
        EXPECT_EQ(event->errorLevel, c.errorLevel);
    }
}

// The failure trap's messages, as it writes them into an open log.
TEST_F(WrittenLines, TheFailureTrapsMessagesAreRead) {
    for (const failure::FailureKind kind :
         {failure::FailureKind::outOfMemory, failure::FailureKind::internalError,
          failure::FailureKind::diskFull}) {
        SCOPED_TRACE(std::string(failure::name(kind)));
        // The writer passed in goes unused. The trap writes through the log of its own Context, on
        // the same machine and path, and written() then reads the file as usual.
        const std::string line = withoutLineEnd(written([&](output::LineWriter&) {
            run::Context ctx(machine);
            ctx.log.openForAppend(logPath);
            EXPECT_EQ(run::reportFailure(ctx, kind).exitCode, 1);
            ctx.log.close();
        }));
        const std::optional<std::string_view> message = runFailureMessage(line);
        ASSERT_TRUE(message) << line;
        // The message is the whole line: the trap adds no date or name to it.
        EXPECT_EQ(*message, line);
    }
}

TEST(RunFailureMessages, AreTheTrapsAndNothingElse) {
    // The match is of the whole line. A mere beginning ("Disk Full"), a blank in front or the
    // message of another error is refused.
    for (const char* line : {"Disk Full......Free some disk space", "Out of Memory ERROR",
                             "Internal Program ERROR....Contact authors"})
        EXPECT_EQ(runFailureMessage(line), line);
    for (const char* line : {"Disk Full", "File Not Found ERROR.....Check configuration file",
                             " Out of Memory ERROR", ""})
        EXPECT_FALSE(runFailureMessage(line)) << line;
}

TEST(ReadEvent, LinesOfNoForm) {
    // Most lines stray from a valid form in one small point: an hour of 24, no seconds, month 13,
    // February 30, "form" for "from", a level of "02", a kept name of another stem (B.BAD for
    // A.REC). The blank at the end matters both ways: "was forwarded " needs it, "was not
    // forwarded" must not have it.
    const char* lines[] = {
        "",
        "earlier line",
        "Fax file ",
        "Fax file A received at 13:05:09 on 03-05-2024 from B",
        "Fax file A received at 13:05:09 on 03-05-2024 from B was forwarded", // its blank lost
        "Fax file A received at 13:05:09 on 03-05-2024 from B was not forwarded ",
        "Fax file A received at 24:05:09 on 03-05-2024 from B was not forwarded",
        "Fax file A received at 13:05 on 03-05-2024 from B was not forwarded",
        "Fax file A received at 13:05:09 on 13-05-2024 from B was not forwarded",
        "Fax file A received at 13:05:09 on 02-30-2024 from B was not forwarded",
        "Fax file A received at 13:05:09 on 2024-03-05 from B was not forwarded",
        "Fax file A received at 13:05:09 on 03-05-2024 form B was not forwarded",
        "Fax file A received at 13:05:09 on 03-05-2024 from B was NOT forwarded, sending failed "
        "with ERRORLEVEL ",
        "Fax file A received at 13:05:09 on 03-05-2024 from B was NOT forwarded, sending failed "
        "with ERRORLEVEL x2",
        "Fax file A received at 13:05:09 on 03-05-2024 from B was NOT forwarded, sending failed "
        "with ERRORLEVEL 02",
        "fax file A received at 13:05:09 on 03-05-2024 from B was not forwarded",
        "FAX",
        "FAX A.FAX",
        "FAX A.FAX held until 07:00:00",
        "FAX A.REC SENT TO 1",
        "FAX A.REC SENT TO 1 AT 13:05:09 On 03-05-24",
        "FAX A.REC SENT TO 1 AT 13:05:09 on 03-05-2024",
        "FAX A.REC sent to 1 AT 13:05:09 On 03-05-2024",
        "FAX A.REC FAILED, KEPT AS A.BAD AT 13:05:09 On 03-05-2024",
        "FAX A.REC FAILED, KEPT AS A.BAD, ERRORLEVEL AT 13:05:09 On 03-05-2024",
        "FAX A.REC FAILED, KEPT AS B.BAD, ERRORLEVEL 2 AT 13:05:09 On 03-05-2024",
        "FAX A.REC FAILED, KEPT AS A.B00, ERRORLEVEL 2 AT 13:05:09 On 03-05-2024",
        "FAX A.REC FAILED, KEPT AS A.OLD, ERRORLEVEL 2 AT 13:05:09 On 03-05-2024",
        "FAX A.REC FAILED, KEPT AS A.BAD, ERRORLEVEL 2 AT 13:05:09 On 03-05-2024 ",
    };
    for (const char* line : lines)
        EXPECT_FALSE(readEvent(line)) << line;
}

TEST(ReadEvent, NegativeErrorLevelsAndOddNames) {
    // The level is a signed number, so -1 is read, while "x2", "02" and an empty level are refused
    // above. The clock 00:00:00 is the lowest there is and valid.
    const auto forwardFailed = readEvent("Fax file A received at 00:00:00 on 01-01-2025 from B "
                                         "was NOT forwarded, sending failed with ERRORLEVEL -1");
    ASSERT_TRUE(forwardFailed);
    EXPECT_EQ(forwardFailed->errorLevel, -1);
    // A name that holds the words of the form: the first " received at "
    // that the clock follows ends it.
    const auto named = readEvent("Fax file X received at Y received at 00:00:00 on 01-01-2025 "
                                 "from B was forwarded ");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "X received at Y");
    // A mark in small letters is still the fax's mark.
    const auto kept =
        readEvent("FAX a.rec FAILED, KEPT AS A.B07, ERRORLEVEL 1 AT 00:00:00 On 01-01-2025");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->kind, Kind::failed);
}

TEST(Days, ParsedWrittenAndCounted) {
    // The parentheses around Day{...} are needed: the preprocessor would otherwise split the
    // macro's arguments at the commas in the braces.
    EXPECT_EQ(parseDay("12-24-2026"), (Day{2026, 12, 24}));
    EXPECT_EQ(parseDay("02-29-2024"), (Day{2024, 2, 29}));
    // Month and day need two digits, dashes between, and nothing after the year. The day must
    // exist in its month: February 29 passes in 2024 and fails in 2026.
    for (const char* text : {"02-29-2026", "00-01-2026", "01-00-2026", "04-31-2026", "1-24-2026",
                             "12/24/2026", "2026-12-24", "12-24-2026 ", "aa-bb-cccc", ""})
        EXPECT_FALSE(parseDay(text)) << text;
    EXPECT_EQ(dayText({2026, 1, 5}), "01-05-2026");
    // Each pair is checked forwards and backwards. 2100 is divisible by 100 but not by 400, so
    // February ends on the 28th; 2000 is divisible by 400 and has a 29th.
    const struct {
        Day day, next;
    } steps[] = {{{2026, 12, 31}, {2027, 1, 1}}, {{2024, 2, 28}, {2024, 2, 29}},
                 {{2023, 2, 28}, {2023, 3, 1}},  {{2100, 2, 28}, {2100, 3, 1}},
                 {{2000, 2, 28}, {2000, 2, 29}}, {{2026, 4, 30}, {2026, 5, 1}},
                 {{2026, 4, 3}, {2026, 4, 4}}};
    for (const auto& step : steps) {
        EXPECT_EQ(nextDay(step.day), step.next) << dayText(step.day);
        EXPECT_EQ(previousDay(step.next), step.day) << dayText(step.next);
    }
    // Days compare by year first. As texts, "12-31-2025" would sort after "01-01-2026", and a map
    // keyed by day would be out of order.
    EXPECT_LT((Day{2025, 12, 31}), (Day{2026, 1, 1}));
}

TEST(Printable, EscapesWhatATerminalWouldObeyAndCutsLongTexts) {
    EXPECT_EQ(printable("plain text, \"quoted\" \\ too"), "plain text, \"quoted\" \\ too");
    // The s suffix keeps the NUL and the b after it; as a plain literal the text would end at the
    // NUL. Bytes from 0x80 up are escaped as well, not just control bytes.
    EXPECT_EQ(printable("a\x1b[2J\x7f\x80\xff\0b"s), "a\\x1B[2J\\x7F\\x80\\xFF\\x00b");
    // With a limit of 5, five bytes are shown, followed by the full length of 200.
    EXPECT_EQ(printable(std::string(200, 'x'), 5), "xxxxx... (200 bytes)");
}

// The ending brings its own leading blank, and "was forwarded " also its trailing one. Without
// that blank the reader takes the line for no form.
std::string received(const char* clock, const char* date, const char* sender, const char* ending) {
    return "Fax file F.FAX received at "s + clock + " on " + date + " from " + sender + ending +
           "\r\n";
}
std::string forwardedOn(const char* date, const char* sender) {
    return received("10:00:00", date, sender, " was forwarded ");
}
std::string screenedOn(const char* date, const char* sender) {
    return received("10:00:00", date, sender, " was not forwarded");
}
// Carries no date, so the day it counts on depends on where a test puts it in the log.
const std::string held = "FAX F.FAX HELD UNTIL 07:00:00\r\n";
std::string sentOn(const char* date) {
    return "FAX F.REC SENT TO 1 AT 07:05:00 On "s + date + "\r\n";
}

TEST(Summarize, CountsEachKindOnItsDay) {
    const std::string log =
        screenedOn("12-23-2026", "JUNK") + forwardedOn("12-23-2026", "A") +
        received("11:00:00", "12-23-2026", "B",
                 " was NOT forwarded, sending failed with ERRORLEVEL 3") +
        sentOn("12-24-2026") +
        "FAX F.REC FAILED, KEPT AS F.BAD, ERRORLEVEL 2 AT 07:05:00 On 12-24-2026\r\n" + held;
    const Summary summary = summarize(log);
    EXPECT_EQ(summary.lines, 6u);
    ASSERT_EQ(summary.days.size(), 2u);
    const DayCounts& first = summary.days.at({2026, 12, 23});
    // The array is indexed by Kind. The three lines of 12-23 fill the first three places, the
    // sent, failed and held lines of 12-24 the last three.
    EXPECT_EQ(first.of, (std::array<int, kindCount>{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(first.received(), 3);
    const DayCounts& second = summary.days.at({2026, 12, 24});
    EXPECT_EQ(second.of, (std::array<int, kindCount>{0, 0, 0, 1, 1, 1}));
    // Of the three faxes on this day one counts as received, while total() takes in all three.
    EXPECT_EQ(second.received(), 1);
    EXPECT_EQ(second.total(), 3);
    EXPECT_TRUE(summary.unread.empty());
}

// A held line has no date: it counts on the day of the last dated line
// before it, or of the first after it when none comes before.
TEST(Summarize, HeldFaxesAndFailuresTakeTheDayOfTheLineBefore) {
    const std::string disk = "Disk Full......Free some disk space\r\n";
    // Here undated counts the held lines of a log with no dated line at all: 2 in the last case.
    // In the second case the first held line waits for 12-25 and the last one follows it, which
    // makes 2 on that day and 0 undated.
    const struct {
        const char* what;
        std::string log;
        std::map<Day, int> held;
        int undated;
        int failures;
    } cases[] = {
        {"after a dated line",
         sentOn("12-24-2026") + held + held + sentOn("12-25-2026"),
         {{{2026, 12, 24}, 2}},
         0,
         0},
        {"before the first dated line",
         held + disk + sentOn("12-25-2026") + held,
         {{{2026, 12, 25}, 2}},
         0,
         1},
        {"a log of held lines alone", held + held + disk, {}, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Summary summary = summarize(c.log);
        std::map<Day, int> heldOn;
        // Days without a held fax are left out, so that 12-25 in the first case does not appear as
        // a zero entry and spoil the comparison.
        for (const auto& [day, counts] : summary.days)
            if (counts[Kind::held] > 0) heldOn[day] = counts[Kind::held];
        EXPECT_EQ(heldOn, c.held);
        EXPECT_EQ(summary.undatedHeld, c.undated);
        // at() throws if the failure was filed under another text, so this checks the key as well
        // as the count.
        const int failures = summary.failures.empty()
                                 ? 0
                                 : summary.failures.at("Disk Full......Free some disk space");
        EXPECT_EQ(failures, c.failures);
        EXPECT_TRUE(summary.unread.empty());
    }
}

TEST(Summarize, SinceLeavesOutTheDaysBefore) {
    const std::string log = screenedOn("12-22-2026", "OLD") + held +
                            forwardedOn("12-23-2026", "A") + screenedOn("12-24-2026", "NEW") +
                            held + "Out of Memory ERROR\r\n";
    const Summary summary = summarize(log, {Day{2026, 12, 23}, 10});
    // Counts the lines of the whole log, also those of days before the limit.
    EXPECT_EQ(summary.lines, 6u);
    ASSERT_EQ(summary.days.size(), 2u);
    EXPECT_EQ(summary.days.begin()->first, (Day{2026, 12, 23}));
    // The first held line follows 12-22 and goes with that day; the one counted here comes after
    // the line of 12-24.
    EXPECT_EQ(summary.days.at({2026, 12, 24})[Kind::held], 1);
    EXPECT_EQ(summary.screened, (std::vector<SenderCount>{{"NEW", 1}}));
    EXPECT_EQ(summary.unlisted, (std::vector<SenderCount>{{"A", 1}}));
    EXPECT_EQ(summary.failures.at("Out of Memory ERROR"), 1);
}

TEST(Summarize, TheSendersMostSeenFirstTiesByTheirText) {
    std::string log;
    // Sender N is screened out N times (1 to 12), and "B " apart from "B".
    for (int n = 1; n <= 12; ++n)
        for (int i = 0; i < n; ++i)
            log += screenedOn("12-24-2026", ("S" + std::to_string(n)).c_str());
    // "B" and "B " are different senders, so blanks at the end must survive the count.
    for (const char* sender : {"B", "B ", "A", "B", "C", "C"})
        log += forwardedOn("12-24-2026", sender);
    log += received("10:00:00", "12-24-2026", "C",
                    " was NOT forwarded, sending failed with ERRORLEVEL 1");
    const Summary summary = summarize(log, {std::nullopt, 10});
    // The limit of 10 drops the two senders seen least, S1 and S2, so the list runs from S12 down
    // to S3.
    ASSERT_EQ(summary.screened.size(), 10u);
    EXPECT_EQ(summary.screened.front(), (SenderCount{"S12", 12}));
    EXPECT_EQ(summary.screened.back(), (SenderCount{"S3", 3}));
    // C has two faxes forwarded and one whose sending failed, and both kinds count, which makes 3.
    // A and "B " tie at 1 and are ordered by their text.
    EXPECT_EQ(summary.unlisted,
              (std::vector<SenderCount>{{"C", 3}, {"B", 2}, {"A", 1}, {"B ", 1}}));
}

TEST(Summarize, DamagedLogsLoseNoReadableLine) {
    const struct {
        const char* what;
        std::string log;
        // A run of NULs at the end of the log counts as a line of its own; the end-of-file mark
        // does not.
        std::size_t lines;
        int faxes;
        // Line numbers start at 1, and the text is expected in its escaped form.
        std::vector<UnreadLine> unread;
        // Counts NULs that stand before a line or at the end of the log. NULs behind the text of a
        // broken line stay part of that line: the third such case expects 0 here and three \x00 in
        // the unread text.
        std::size_t nulBytes;
        bool endMark;
    } cases[] = {
        {"empty", "", 0, 0, {}, 0, false},
        {"NULs of a power cut at the end",
         forwardedOn("12-24-2026", "A") + std::string(512, '\0'),
         2,
         1,
         {},
         512,
         false},
        {"NULs, then the lines of later runs",
         forwardedOn("12-24-2026", "A") + std::string(4, '\0') + forwardedOn("12-24-2026", "B"),
         2,
         2,
         {},
         4,
         false},
        {"a line cut short by NULs",
         "Fax file F.FAX recei"s + std::string(3, '\0') + "\r\n" + forwardedOn("12-24-2026", "A"),
         2,
         1,
         {{1, "Fax file F.FAX recei\\x00\\x00\\x00"}},
         0,
         false},
        {"lines of no form among them",
         "earlier line\r\n" + forwardedOn("12-24-2026", "A") + "\x1b[31mred\r\n",
         3,
         1,
         {{1, "earlier line"}, {3, "\\x1B[31mred"}},
         0,
         false},
        {"LF alone and no end on the last line",
         "Fax file F.FAX received at 10:00:00 on 12-24-2026 from A was forwarded \n"
         "FAX F.REC SENT TO 1 AT 07:05:00 On 12-24-2026",
         2,
         2,
         {},
         0,
         false},
        {"a DOS end-of-file mark", forwardedOn("12-24-2026", "A") + "\x1A", 1, 1, {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Summary summary = summarize(c.log);
        EXPECT_EQ(summary.lines, c.lines);
        // Summed over the days, since the cases say how many faxes must be found and not on which
        // day.
        int faxes = 0;
        for (const auto& [day, counts] : summary.days)
            faxes += counts.total();
        EXPECT_EQ(faxes, c.faxes);
        EXPECT_EQ(summary.unread, c.unread);
        EXPECT_EQ(summary.nulBytes, c.nulBytes);
        EXPECT_EQ(summary.endMark, c.endMark);
    }
}

} // namespace
} // namespace tolvane::report
