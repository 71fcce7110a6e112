// Every screen: its rows, colours, cursor and pauses on the screen, the same
// on the terminal, and its bytes when standard output is redirected. The
// closing screen's close of every file and its end of the run are the
// run's (tests/run/run_end_test.cpp).
#include "console/screens.h"
#include "console_rig.h"
#include "host/clock_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace tolvane::console::test {
namespace {

// Holds the screens to one table of expected results in three ways: the console's model cell by
// cell, the terminal its bytes make, and the raw bytes when standard output is redirected.
// screenCases() builds the table, and the parameterized tests take one case at a time, after a
// clear that gives them the same start. The single tests at the end cover what depends on the
// state before a screen or left by it, and a key that cuts a pause short.
struct Row {
    int row;
    std::string text; // written in `colour`; the rest of the row is cleared
    int colour;
};

// The cases fill this by position, and four int fields stand side by side, so swapped values still
// compile. In NoMatch, 7, 4, 1, 9 means cleared cells in colour 7, the cursor at row 4, column 1,
// and colour 9 in force afterwards.
struct ScreenCase {
    const char* name;
    std::function<void(Console&)> show;
    std::vector<Row> rows; // every other row of 1-24 is blank
    int clearColour;       // the colour the cells not written keep
    int cursorRow;
    int cursorColumn;
    int colourAfter;
    std::vector<std::uint32_t> pauseTicks;
    std::string redirected; // standard output, byte for byte

    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }
};

const std::string title = "                            TOLVANE V9.05 BETA";
const std::string thanks = "                  Thanks for supporting the SHAREWARE concept";
const std::string request = "                Please consider supporting the SHAREWARE concept";

// A row of " " is a written blank: its one cell takes the row's colour and the other 79 keep
// clearColour. A cell that was written and one that was merely cleared can thus be told apart even
// where both look empty.
std::vector<ScreenCase> screenCases() {
    const std::string notice = makersNotice;
    // Rows 1 to 6 of the closing screen as bytes, shared by the three closing cases.
    const std::string closingHead = title + "\r\n \r\n" + notice + "\r\n \r\n \r\n \r\n";
    return {
        {"NoMatch",
         [](Console& c) { play(c, noMatchScreen()); },
         {{3, "                           NO MATCH DETECTED", 9}},
         7,
         4,
         1,
         9,
         {},
         "\r\n\r\n                           NO MATCH DETECTED\r\n"},
        {"Match",
         [](Console& c) { play(c, matchScreen()); },
         {{1, "MATCH DETECTED", 12}, {2, " ", 12}},
         7,
         3,
         1,
         12,
         {55},
         "MATCH DETECTED\r\n \r\n"},
        {"WakeUp",
         [](Console& c) { play(c, wakeUpScreen()); },
         {{3, "                       Time to wake up and goto work", 5}},
         7,
         4,
         1,
         5,
         {36},
         "\r\n\r\n                       Time to wake up and goto work\r\n"},
        {"NothingToSend",
         [](Console& c) { play(c, nothingToSendScreen()); },
         {{3, "                           NOTHING TO SEND", 7}},
         7,
         4,
         1,
         7,
         {55},
         "\r\n\r\n                           NOTHING TO SEND\r\n"},
        {"AlertColour", setAlertColour, {}, 7, 1, 1, 4, {}, ""},
        {"ClosingThanks3",
         [](Console& c) {
             // Played as plain steps, since showClosing would also end the run. The exit line has
             // 25 characters and no line break, which leaves the cursor at column 26; its colour
             // 11 does not stay in force, 15 does.
             play(c, closingTitle(ClosingVariant::thanks));
             play(c, closingExit(ClosingVariant::thanks, 3));
         },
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
         closingHead + thanks + "\r\n \r\nEXITING WITH ERRORLEVEL 3"},
        {"ClosingThanks2",
         [](Console& c) {
             // Differs from the case above in the digit and in the exit line's colour, 5 instead
             // of 11.
             play(c, closingTitle(ClosingVariant::thanks));
             play(c, closingExit(ClosingVariant::thanks, 2));
         },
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
         closingHead + thanks + "\r\n \r\nEXITING WITH ERRORLEVEL 2"},
        // The exit line is cleared at once: a cleared screen in light cyan stays.
        {"ClosingRequest3",
         [](Console& c) {
             // The last clear leaves its mark on the model alone, as colour 11 in the cells and
             // the cursor at the top left; the redirected bytes still hold the exit line.
             play(c, closingTitle(ClosingVariant::request));
             play(c, closingExit(ClosingVariant::request, 3));
         },
         {},
         11,
         1,
         1,
         15,
         {91},
         closingHead + request + "\r\n \r\nEXITING WITH ERRORLEVEL 3"},
    };
}

// Start-up clear, then the screen.
void show(Rig& rig, const ScreenCase& c) {
    clearScreen(rig.console);
    c.show(rig.console);
}

// A pause without a tick count becomes 0, a value no case expects, so it shows up as a mismatch.
std::vector<std::uint32_t> ticksOf(const host::MemoryMachine& machine) {
    std::vector<std::uint32_t> ticks;
    for (const host::PauseRecord& p : machine.pauses())
        ticks.push_back(p.ticks.value_or(0));
    return ticks;
}

// The instantiated suite is named EveryScreen/Screens, so the plain TEST(Screens, ...) tests below
// do not share a suite with this fixture.
class Screens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(Screens, ModelCellByCell) {
    const ScreenCase& c = GetParam();
    Rig rig;
    show(rig, c);
    for (int r = 1; r <= textRows; ++r) {
        // Start from a blank row in the clear colour and lay the expected text over it, so that
        // stray output on an unlisted row fails too. For Match, row 1 becomes 14 cells of C
        // followed by 66 of 7.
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
    // The check above needs the scrolling region to end at row 24; finish() gives row 25 back.
    // Setting the region homes a VT100's cursor, so the cursor has to be compared again.
    rig.console.finish();
    const Vt100 t = rig.terminal();
    EXPECT_EQ(t.bottom(), rows);
    EXPECT_EQ(t.row(), rig.console.cursorRow());
    EXPECT_EQ(t.column(), rig.console.cursorColumn());
}

TEST_P(Screens, RedirectedByteForByte) {
    const ScreenCase& c = GetParam();
    Rig rig(false);
    show(rig, c);
    EXPECT_EQ(rig.machine.output(), c.redirected);
    // Redirected output does not shorten or skip the pauses.
    EXPECT_EQ(ticksOf(rig.machine), c.pauseTicks);
}

// The case names become parts of test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(EveryScreen, Screens, ::testing::ValuesIn(screenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenTexts, LeadingBlanksAsWritten) {
    EXPECT_EQ(title.find_first_not_of(' '), 28u);
    EXPECT_EQ(thanks.find_first_not_of(' '), 18u);
    EXPECT_EQ(request.find_first_not_of(' '), 16u);
    // A notice of 80 characters would fill its row and leave the cursor past the last column.
    EXPECT_LT(std::string(makersNotice).size(), 80u);
}

TEST(Screens, AScreenedOutFaxShowsMatchInLightRedAtTheTop) {
    Rig rig;
    rig.machine.setCursorAnswer(host::CursorPosition{17, 30}); // the shell's cursor
    // The clear has to home the cursor, or the text would start where the shell left it.
    clearScreen(rig.console);
    play(rig.console, matchScreen());
    EXPECT_EQ(rig.console.rowText(1).substr(0, 15), "MATCH DETECTED ");
    EXPECT_EQ(rig.console.cell(1, 1).foreground, 12);
    expectTerminalAgrees(rig);
}

// No screen has set a colour yet, so the 7 left by the clear must hold across all 80 cells; a
// background other than 0 would add a '!' and fail as well.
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
    play(rig.console, noMatchScreen());
    // The screen left the cursor at row 4, column 1 with colour 9 in force, so this blank lands
    // there and moves the cursor to row 5.
    rig.console.writeLine(" ");
    EXPECT_EQ(rig.console.cell(4, 1).foreground, 9);
    EXPECT_EQ(rig.console.cursorRow(), 5);
}

TEST(Screens, AKeyEndsOnlyItsPause) {
    Rig rig;
    rig.machine.keyDuringPause(0);
    play(rig.console, matchScreen());
    play(rig.console, wakeUpScreen());
    // ASSERT, because the lines below index both entries.
    ASSERT_EQ(rig.machine.pauses().size(), 2u);
    EXPECT_TRUE(rig.machine.pauses()[0].endedByKey);
    EXPECT_FALSE(rig.machine.pauses()[1].endedByKey);
}

} // namespace
} // namespace tolvane::console::test
