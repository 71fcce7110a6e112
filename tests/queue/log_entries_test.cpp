// The log's lines as tolvane-queue reads them, and what the log's last word
// on each fax is.
#include "queue/log_entries.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvane::queue {
namespace {

using namespace std::string_literals;

LogEntry held(std::string name, std::string until) {
    LogEntry e;
    e.event = LogEvent::held;
    e.line = 1;
    e.name = std::move(name);
    e.holdUntil = std::move(until);
    return e;
}

// Also the base for kept and received, which take its name, time and date and then replace the
// event.
LogEntry sent(std::string name, std::string time, std::string date) {
    LogEntry e;
    e.event = LogEvent::sent;
    e.line = 1;
    e.name = std::move(name);
    e.time = std::move(time);
    e.date = std::move(date);
    return e;
}

// The time and date are fixed, so a case that uses this must have 19:00:00 and 12-22-2026 in its
// line.
LogEntry kept(std::string name, std::string mark, int level) {
    LogEntry e = sent(std::move(name), "19:00:00", "12-22-2026");
    e.event = LogEvent::keptAsMark;
    e.mark = std::move(mark);
    e.errorLevel = level;
    return e;
}

// The level stays -1 for the endings that name no ERRORLEVEL, which keeps them apart from a
// sending that did report a code. The clock is fixed at 10:15:00 on 12-22-2026.
LogEntry received(std::string name, std::string sender, Received how, int level = -1) {
    LogEntry e = sent(std::move(name), "10:15:00", "12-22-2026");
    e.event = LogEvent::received;
    e.sender = std::move(sender);
    e.received = how;
    e.errorLevel = level;
    return e;
}

struct LineCase {
    const char* what;
    std::string line;
    // Empty when the line must be passed over.
    std::optional<LogEntry> entry;
};

// The free text in a line, a number or a sender, may contain the fixed words, so what follows it
// has to be found from the end. In 555 AT 1 On 2 AT 19:00:01 On 12-22-2026 the last AT starts the
// clock. A sender called "was forwarded" must not end the line early: the ending is the later "was
// NOT forwarded" with its level 12.
TEST(LogLines, EachFormIsReadAndAnyOtherLineIsPassedOver) {
    // Letter case decides between two endings: "was not forwarded" means the sender was screened
    // out, "was NOT forwarded, sending failed" that the sending failed. Clocks are checked by
    // form, so 1:15:00 and 19:0x:00 are refused, but a hold time is taken as it stands, 7:00
    // included. Names are padded to 12 characters in the log; the padding is dropped, and the 14
    // of FAX0004.FAXFAX are too many.
    const std::vector<LineCase> cases = {
        {"a hold", "FAX FAX0007.FAX HELD UNTIL 18:00:00", held("FAX0007.FAX", "18:00:00")},
        {"a hold of a short name, blanks to the record's width",
         "FAX FAX1.FAX    HELD UNTIL 07:00:00", held("FAX1.FAX", "07:00:00")},
        {"a hold time as the configuration has it", "FAX FAX0007.FAX HELD UNTIL 7:00",
         held("FAX0007.FAX", "7:00")},
        {"a sending", "FAX FAX0003.REC SENT TO 5551234 AT 19:00:00 On 12-22-2026",
         sent("FAX0003.REC", "19:00:00", "12-22-2026")},
        {"a number that holds the clock's words",
         "FAX FAX0003.REC SENT TO 555 AT 1 On 2 AT 19:00:01 On 12-22-2026",
         sent("FAX0003.REC", "19:00:01", "12-22-2026")},
        {"kept as its mark",
         "FAX FAX0003.REC FAILED, KEPT AS FAX0003.B01, ERRORLEVEL 2 AT 19:00:00 On 12-22-2026",
         kept("FAX0003.REC", "FAX0003.B01", 2)},
        {"kept, an exit code above 9",
         "FAX FAX0003.REC FAILED, KEPT AS FAX0003.BAD, ERRORLEVEL 255 AT 19:00:00 On 12-22-2026",
         kept("FAX0003.REC", "FAX0003.BAD", 255)},
        {"forwarded (the line ends in a blank)",
         "Fax file FAX0004.FAX received at 10:15:00 on 12-22-2026 from +1 555 0199 was "
         "forwarded ",
         received("FAX0004.FAX", "+1 555 0199", Received::forwarded)},
        {"a listed sender",
         "Fax file FAX4.FAX    received at 10:15:00 on 12-22-2026 from "
         "JUNKFAX INC was not forwarded",
         received("FAX4.FAX", "JUNKFAX INC", Received::screenedOut)},
        {"not sent",
         "Fax file FAX0004.FAX received at 10:15:00 on 12-22-2026 from +1 555 0199 "
         "was NOT forwarded, sending failed with ERRORLEVEL 5",
         received("FAX0004.FAX", "+1 555 0199", Received::notSent, 5)},
        {"a sender whose words are the endings'",
         "Fax file FAX0004.FAX received at 10:15:00 on 12-22-2026 from was forwarded was NOT "
         "forwarded, sending failed with ERRORLEVEL 12",
         received("FAX0004.FAX", "was forwarded", Received::notSent, 12)},
        {"a sender padded to its width, and none at all",
         "Fax file FAX0004.FAX received at 10:15:00 on 12-22-2026 from  was not forwarded",
         received("FAX0004.FAX", "", Received::screenedOut)},
        {"a failure's message", "Disk Full......Free some disk space", std::nullopt},
        {"an empty line", "", std::nullopt},
        {"a sending cut short", "FAX FAX0003.REC SENT TO 5551234 AT 19:00", std::nullopt},
        {"a clock that is none", "FAX FAX0003.REC SENT TO 5551234 AT 19:0x:00 On 12-22-2026",
         std::nullopt},
        {"an exit code that is none",
         "FAX FAX0003.REC FAILED, KEPT AS FAX0003.BAD, ERRORLEVEL x AT 19:00:00 On 12-22-2026",
         std::nullopt},
        {"no mark", "FAX FAX0003.REC FAILED, KEPT AS , ERRORLEVEL 2 AT 19:00:00 On 12-22-2026",
         std::nullopt},
        {"a hold of no name", "FAX    HELD UNTIL 07:00:00", std::nullopt},
        {"another word after the queued file",
         "FAX FAX0003.REC WENT TO 5551234 AT 19:00:00 On 12-22-2026", std::nullopt},
        {"a received line without its ending",
         "Fax file FAX0004.FAX received at 10:15:00 on 12-22-2026 from +1 555 0199", std::nullopt},
        {"a received line with a clock that is none",
         "Fax file FAX0004.FAX received at 1:15:00 on 12-22-2026 from X was not forwarded",
         std::nullopt},
        {"a name longer than the record's field",
         "Fax file FAX0004.FAXFAX received at 10:15:00 on 12-22-2026 from X was not forwarded",
         std::nullopt},
        {"letter case counts in the fixed words",
         "fax FAX0003.REC SENT TO 5551234 AT 19:00:00 On 12-22-2026", std::nullopt},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<LogEntry> entry = parseLogLine(c.line, 1);
        // Stops this test when only one side has an entry, because the comparison below
        // dereferences both.
        ASSERT_EQ(entry.has_value(), c.entry.has_value()) << c.line;
        if (entry) {
            EXPECT_EQ(*entry, *c.entry) << c.line;
        }
    }
}

TEST(LogLines, LinesAreCountedFromOneWhateverTheyHoldAndHowTheyEndOrBegin) {
    const std::string text = "Disk Full......Free some disk space\r\n"
                             "FAX FAX0007.FAX HELD UNTIL 18:00:00\r\n"
                             "\r\n"
                             "FAX FAX0008.FAX HELD UNTIL 18:00:00\n"
                             "\0\0\0FAX FAX0010.REC SENT TO 5 AT 19:00:00 On 12-22-2026\r\n"
                             "FAX FAX0009.FAX HELD UNTIL 18:00:00"s;
    const std::vector<LogEntry> entries = parseLog(text);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].line, 2u);
    EXPECT_EQ(entries[1].line, 4u);
    EXPECT_EQ(entries[1].holdUntil, "18:00:00") << "no CR kept";
    EXPECT_EQ(entries[2].line, 5u) << "the NULs a power cut left passed over";
    EXPECT_EQ(entries[2].name, "FAX0010.REC");
    EXPECT_EQ(entries[3].line, 6u);
    EXPECT_EQ(entries[3].name, "FAX0009.FAX");
    EXPECT_TRUE(parseLog("").empty());
}

TEST(LogLines, AFaxIsQueuedAsItsNameWithTheExtensionRec) {
    // The result is in capitals whatever the log had, so names written in different case lead to
    // the same key.
    EXPECT_EQ(queueNameOf("FAX0007.FAX"), "FAX0007.REC");
    EXPECT_EQ(queueNameOf("fax0007.tif"), "FAX0007.REC");
    EXPECT_EQ(queueNameOf("FAX0007"), "FAX0007.REC");
    EXPECT_EQ(queueNameOf("FAX0003.BAD"), "FAX0003.REC");
}

// What stands once the log is read to its end: the lines, and the keys of
// each part of the view (held, kept, sent, not sent, overtaken).
struct ViewCase {
    // The expected keys differ by part: held and sent go by the queued name, kept by the name of
    // the mark, notSent and overtaken by the name the fax was received under. Each list has to be
    // in the order in which the map gives its keys, since the lists are compared element by
    // element.
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> held, kept, sent, notSent, overtaken;
};

// A template, because the maps of the view need not share a value type. The names come in the
// map's own order, not the log's: FAX0003.B01 is listed before FAX0003.BAD although it was logged
// later.
std::vector<std::string> keys(const auto& map) {
    std::vector<std::string> names;
    for (const auto& [key, value] : map)
        names.push_back(key);
    return names;
}

// This line and the next speak of the same fax under two names, FAX0004.FAX as received and
// FAX0004.REC as queued. The view has to connect them by way of the queued name.
const std::string notSent4 = "Fax file FAX0004.FAX received at 10:15:00 on 12-22-2026 from X "
                             "was NOT forwarded, sending failed with ERRORLEVEL 5";
const std::string sent4 = "FAX FAX0004.REC SENT TO 5551234 AT 19:00:00 On 12-22-2026";

TEST(LogView, EachFaxHasTheLogsLastWord) {
    // A fax not sent moves from notSent to overtaken once a later line speaks of its queued name
    // or receives it again. Order matters: with notSent4, sent4, notSent4 the second failure puts
    // FAX0004.FAX back in notSent and clears overtaken, while FAX0004.REC stays in sent. With
    // sent4 before notSent4 the sending is older than the failure and overtakes nothing. A hold is
    // looser: FAX0004.TIF overtakes FAX0004.FAX because both would be queued as FAX0004.REC.
    const std::vector<ViewCase> cases = {
        {"a hold stands", {"FAX FAX0007.FAX HELD UNTIL 18:00:00"}, {"FAX0007.REC"}, {}, {}, {}, {}},
        {"a hold ends with its sending",
         {"FAX fax0007.fax HELD UNTIL 18:00:00",
          "FAX FAX0007.REC SENT TO 5551234 AT 19:00:00 On 12-22-2026"},
         {},
         {},
         {"FAX0007.REC"},
         {},
         {}},
        {"a hold ends when the fax is kept as a mark",
         {"FAX FAX0007.FAX HELD UNTIL 18:00:00",
          "FAX FAX0007.REC FAILED, KEPT AS FAX0007.BAD, ERRORLEVEL 5 AT 19:00:00 On 12-22-2026"},
         {},
         {"FAX0007.BAD"},
         {},
         {},
         {}},
        {"marks of one queued file each stand",
         {"FAX FAX0003.REC FAILED, KEPT AS FAX0003.BAD, ERRORLEVEL 5 AT 19:00:00 On 12-22-2026",
          "FAX FAX0003.REC FAILED, KEPT AS FAX0003.B01, ERRORLEVEL 2 AT 19:00:00 On 12-23-2026"},
         {},
         {"FAX0003.B01", "FAX0003.BAD"},
         {},
         {},
         {}},
        {"a fax not sent stands", {notSent4}, {}, {}, {}, {"FAX0004.FAX"}, {}},
        {"until its queued copy is sent",
         {notSent4, sent4},
         {},
         {},
         {"FAX0004.REC"},
         {},
         {"FAX0004.FAX"}},
        {"or kept as a mark",
         {notSent4,
          "FAX FAX0004.REC FAILED, KEPT AS FAX0004.BAD, ERRORLEVEL 2 AT 19:00:00 On 12-22-2026"},
         {},
         {"FAX0004.BAD"},
         {},
         {},
         {"FAX0004.FAX"}},
        {"or a new fax of its name is held",
         {notSent4, "FAX FAX0004.FAX HELD UNTIL 18:00:00"},
         {"FAX0004.REC"},
         {},
         {},
         {},
         {"FAX0004.FAX"}},
        {"or one of another extension, held under its queued name",
         {notSent4, "FAX FAX0004.TIF HELD UNTIL 18:00:00"},
         {"FAX0004.REC"},
         {},
         {},
         {},
         {"FAX0004.FAX"}},
        {"or received again and forwarded",
         {notSent4, "Fax file FAX0004.FAX received at 11:00:00 on 12-22-2026 from Y was "
                    "forwarded "},
         {},
         {},
         {},
         {},
         {"FAX0004.FAX"}},
        {"or received again from a listed sender",
         {notSent4,
          "Fax file fax0004.fax received at 11:00:00 on 12-22-2026 from Y was not forwarded"},
         {},
         {},
         {},
         {},
         {"FAX0004.FAX"}},
        {"a later fax of its name not sent either stands in its place",
         {notSent4, sent4, notSent4},
         {},
         {},
         {"FAX0004.REC"},
         {"FAX0004.FAX"},
         {}},
        {"a sending before it says nothing of it",
         {sent4, notSent4},
         {},
         {},
         {"FAX0004.REC"},
         {"FAX0004.FAX"},
         {}},
        {"other faxes' lines say nothing of it",
         {notSent4, "FAX FAX0005.REC SENT TO 5551234 AT 19:00:00 On 12-22-2026",
          "Fax file FAX0040.FAX received at 11:00:00 on 12-22-2026 from Y was forwarded "},
         {},
         {},
         {"FAX0005.REC"},
         {"FAX0004.FAX"},
         {}},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        // Every line gets its CR LF here, so the cases hold bare lines; the parser has to take the
        // ends off again.
        for (const std::string& line : c.lines)
            text += line + "\r\n";
        const LogView view = viewOf(parseLog(text));
        EXPECT_EQ(keys(view.held), c.held);
        EXPECT_EQ(keys(view.kept), c.kept);
        EXPECT_EQ(keys(view.sent), c.sent);
        EXPECT_EQ(keys(view.notSent), c.notSent);
        // The overtaken faxes are the keys of since. A fax should be in notSent or here, not in
        // both, which is why the cases state both lists.
        EXPECT_EQ(keys(view.since), c.overtaken);
    }
}

TEST(LogView, TheLatestLineOfAMarkAndOfASendingIsKept) {
    const LogView view = viewOf(parseLog(
        "FAX FAX0003.REC FAILED, KEPT AS FAX0003.BAD, ERRORLEVEL 5 AT 19:00:00 On 12-22-2026\r\n"
        "FAX FAX0003.REC SENT TO 5551234 AT 19:10:00 On 12-22-2026\r\n"
        "FAX FAX0003.REC FAILED, KEPT AS FAX0003.BAD, ERRORLEVEL 2 AT 19:20:00 On 12-23-2026\r\n"
        "FAX FAX0003.REC SENT TO 5551234 AT 19:30:00 On 12-23-2026\r\n"));
    // at() throws for a missing key, so a lost entry fails the test instead of being added as an
    // empty one.
    EXPECT_EQ(view.kept.at("FAX0003.BAD").line, 3u);
    EXPECT_EQ(view.kept.at("FAX0003.BAD").errorLevel, 2);
    EXPECT_EQ(view.sent.at("FAX0003.REC").line, 4u);
    EXPECT_EQ(view.sent.at("FAX0003.REC").time, "19:30:00");
}

} // namespace
} // namespace tolvane::queue
