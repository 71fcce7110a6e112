// Every screen: its rows, colours, cursor and pauses on the screen, the same
// on the terminal, and its bytes when standard output is redirected.
#include "console/screens.h"
#include "console_rig.h"
#include "host/clock_text.h"
#include "host/services.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace tolvane::console::test {
namespace {

struct Row {
    int row;
    std::string text; // written in `colour`; the rest of the row is cleared
    int colour;
};

struct ScreenCase {
    const char* name;
    std::function<void(Console&)> show;
    std::vector<Row> rows; // every other row of 1-24 is blank
    int clearColour;       // the colour the cells not written keep
    int cursorRow;
    int cursorColumn;
    int colourAfter;
    std::vector<std::uint32_t> pauseTicks;
    std::optional<int> exitCode;
    std::string redirected; // standard output, byte for byte

    friend void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }
};

const std::string title = "                            TOLVANE V9.05 BETA";
const std::string thanks = "                  Thanks for supporting the SHAREWARE concept";
const std::string request = "                Please consider supporting the SHAREWARE concept";

std::vector<ScreenCase> screenCases() {
    const std::string notice = makersNotice;
    const std::string closingHead = title + "\r\n \r\n" + notice + "\r\n \r\n \r\n \r\n";
    return {
        {"NoMatch",
         showNoMatch,
         {{3, "                           NO MATCH DETECTED", 9}},
         7,
         4,
         1,
         9,
         {},
         std::nullopt,
         "\r\n\r\n                           NO MATCH DETECTED\r\n"},
        {"Match",
         showMatch,
         {{1, "MATCH DETECTED", 12}, {2, " ", 12}},
         7,
         3,
         1,
         12,
         {55},
         std::nullopt,
         "MATCH DETECTED\r\n \r\n"},
        {"WakeUp",
         showWakeUp,
         {{3, "                       Time to wake up and goto work", 5}},
         7,
         4,
         1,
         5,
         {36},
         std::nullopt,
         "\r\n\r\n                       Time to wake up and goto work\r\n"},
        {"NothingToSend",
         showNothingToSend,
         {{3, "                           NOTHING TO SEND", 7}},
         7,
         4,
         1,
         7,
         {55},
         std::nullopt,
         "\r\n\r\n                           NOTHING TO SEND\r\n"},
        {"AlertColour", setAlertColour, {}, 7, 1, 1, 4, {}, std::nullopt, ""},
        {"ClosingThanks3",
         [](Console& c) { showClosing(c, ClosingVariant::thanks, 3); },
         {{1, title, 14},
          {2, " ", 14},
          {3, notice, 10},
          {4, " ", 10},
          {5, " ", 10},
          {6, " ", 10},
          {7, thanks, 15},
          {8, " ", 15},
          {9, "EXITING WITH ERRORLEVEL 3", 11}},
         7,
         9,
         26,
         15,
         {91},
         3,
         closingHead + thanks + "\r\n \r\nEXITING WITH ERRORLEVEL 3"},
        {"ClosingThanks2",
         [](Console& c) { showClosing(c, ClosingVariant::thanks, 2); },
         {{1, title, 14},
          {2, " ", 14},
          {3, notice, 10},
          {4, " ", 10},
          {5, " ", 10},
          {6, " ", 10},
          {7, thanks, 15},
          {8, " ", 15},
          {9, "EXITING WITH ERRORLEVEL 2", 5}},
         7,
         9,
         26,
         15,
         {91},
         2,
         closingHead + thanks + "\r\n \r\nEXITING WITH ERRORLEVEL 2"},
        // The exit line is cleared at once: a cleared screen in light cyan stays.
        {"ClosingRequest3",
         [](Console& c) { showClosing(c, ClosingVariant::request, 3); },
         {},
         11,
         1,
         1,
         15,
         {91},
         3,
         closingHead + request + "\r\n \r\nEXITING WITH ERRORLEVEL 3"},
    };
}

// Start-up clear, then the screen; the exit code if it ended the run.
std::optional<int> show(Rig& rig, const ScreenCase& c) {
    clearScreen(rig.console);
    try {
        c.show(rig.console);
    } catch (const host::RunEnd& end) {
        return end.exitCode;
    }
    return std::nullopt;
}

std::vector<std::uint32_t> ticksOf(const host::MemoryMachine& machine) {
    std::vector<std::uint32_t> ticks;
    for (const host::PauseRecord& p : machine.pauses())
        ticks.push_back(p.ticks.value_or(0));
    return ticks;
}

class Screens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(Screens, ModelCellByCell) {
    const ScreenCase& c = GetParam();
    Rig rig;
    EXPECT_EQ(show(rig, c), c.exitCode);
    for (int r = 1; r <= textRows; ++r) {
        std::string text = blanks(80);
        std::string colours(80, "0123456789ABCDEF"[c.clearColour]);
        for (const Row& row : c.rows) {
            if (row.row != r) continue;
            text.replace(0, row.text.size(), row.text);
            colours.replace(0, row.text.size(), row.text.size(), "0123456789ABCDEF"[row.colour]);
        }
        EXPECT_EQ(rig.console.rowText(r), text) << "row " << r;
        EXPECT_EQ(modelColours(rig.console, r), colours) << "row " << r;
    }
    EXPECT_EQ(rig.console.cursorRow(), c.cursorRow);
    EXPECT_EQ(rig.console.cursorColumn(), c.cursorColumn);
    EXPECT_EQ(rig.console.colour(), c.colourAfter);
    EXPECT_EQ(ticksOf(rig.machine), c.pauseTicks);
}

TEST_P(Screens, TerminalShowsTheModel) {
    Rig rig;
    show(rig, GetParam());
    expectTerminalAgrees(rig);
    rig.console.finish();
    const Vt100 t = rig.terminal();
    EXPECT_EQ(t.bottom(), rows);
    EXPECT_EQ(t.row(), rig.console.cursorRow());
    EXPECT_EQ(t.column(), rig.console.cursorColumn());
}

TEST_P(Screens, RedirectedByteForByte) {
    const ScreenCase& c = GetParam();
    Rig rig(false);
    EXPECT_EQ(show(rig, c), c.exitCode);
    EXPECT_EQ(rig.machine.output(), c.redirected);
    EXPECT_EQ(ticksOf(rig.machine), c.pauseTicks);
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, Screens, ::testing::ValuesIn(screenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenTexts, LeadingBlanksAsWritten) {
    EXPECT_EQ(title.find_first_not_of(' '), 28u);
    EXPECT_EQ(thanks.find_first_not_of(' '), 18u);
    EXPECT_EQ(request.find_first_not_of(' '), 16u);
    EXPECT_LT(std::string(makersNotice).size(), 80u);
}

TEST(Screens, AScreenedOutFaxShowsMatchInLightRedAtTheTop) {
    Rig rig;
    rig.machine.setCursorAnswer(host::CursorPosition{17, 30}); // the shell's cursor
    clearScreen(rig.console);
    showMatch(rig.console);
    EXPECT_EQ(rig.console.rowText(1).substr(0, 15), "MATCH DETECTED ");
    EXPECT_EQ(rig.console.cell(1, 1).foreground, 12);
    expectTerminalAgrees(rig);
}

TEST(Screens, AFailureBeforeTheFirstColourIsLightGrey) {
    Rig rig;
    clearScreen(rig.console);
    // The trap's lines, at the cursor, in the colour in force.
    rig.console.writeLine("File Not Found ERROR.....Check configuration file");
    rig.console.writeLine(" ");
    rig.console.writeLine("EXITING WITH ERRORLEVEL 1");
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(modelColours(rig.console, r), std::string(80, '7'));
    EXPECT_EQ(rig.console.rowText(3).substr(0, 25), "EXITING WITH ERRORLEVEL 1");
    expectTerminalAgrees(rig);
}

TEST(Screens, NoMatchThenAFailureShowsInLightBlue) {
    Rig rig;
    clearScreen(rig.console);
    showNoMatch(rig.console);
    rig.console.writeLine(" ");
    EXPECT_EQ(rig.console.cell(4, 1).foreground, 9);
    EXPECT_EQ(rig.console.cursorRow(), 5);
}

TEST(Screens, ClosingClosesEveryFileBeforeItsPause) {
    Rig rig;
    FakeFile log(rig.files, "C:\\FAX\\TOLVANE.LOG");
    EXPECT_THROW(showClosing(rig.console, ClosingVariant::thanks, 3), host::RunEnd);
    EXPECT_TRUE(log.closed);
    EXPECT_TRUE(rig.files.empty());
}

TEST(Screens, AFailureToCloseEndsTheClosingScreenBeforeItsPause) {
    Rig rig;
    FakeFile log(rig.files, "C:\\FAX\\TOLVANE.LOG", failure::FailureKind::diskFull);
    try {
        showClosing(rig.console, ClosingVariant::request, 3);
        FAIL() << "the closing screen went on";
    } catch (const failure::Failure& failed) {
        EXPECT_EQ(failed.kind, failure::FailureKind::diskFull);
    }
    EXPECT_TRUE(rig.machine.pauses().empty());
    EXPECT_EQ(rig.machine.output().find("EXITING"), std::string::npos);
    // The trap's lines follow the closing screen's.
    EXPECT_EQ(rig.console.cursorRow(), 9);
    EXPECT_EQ(rig.console.cursorColumn(), 1);
}

TEST(Screens, AKeyEndsOnlyItsPause) {
    Rig rig;
    rig.machine.keyDuringPause(0);
    showMatch(rig.console);
    showWakeUp(rig.console);
    ASSERT_EQ(rig.machine.pauses().size(), 2u);
    EXPECT_TRUE(rig.machine.pauses()[0].endedByKey);
    EXPECT_FALSE(rig.machine.pauses()[1].endedByKey);
}

} // namespace
} // namespace tolvane::console::test
