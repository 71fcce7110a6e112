// The screen model: right edge, line ends, scrolling, items, tabs, clears,
// the cursor after a command, and the terminal bytes that go with them.
#include "console_rig.h"

#include <gtest/gtest.h>

namespace tolvane::console::test {
namespace {

// The region and the colour are set up only with the first output, so a run that shows nothing
// leaves the terminal as it was.
TEST(ConsoleModel, StartsLightGreyAtTheTop) {
    Rig rig;
    EXPECT_EQ(rig.console.colour(), 7);
    EXPECT_EQ(rig.console.cursorRow(), 1);
    EXPECT_EQ(rig.console.cursorColumn(), 1);
    EXPECT_EQ(rig.machine.output(), ""); // nothing is sent before the first output
}

// Colours from 8 up are the bright ones and take the codes from 90. So 12, which is 8 + 4, is
// bright red and gives 91, where plain red, 4, gives 31.
TEST(ConsoleModel, PcColoursBecomeTheAnsiColoursThatLookTheSame) {
    // The PC counts blue = 1 and red = 4; ANSI the other way round.
    const struct {
        int pc;
        const char* sgr;
    } cases[] = {{4, "\x1b[0;31;40m"},  {5, "\x1b[0;35;40m"},  {9, "\x1b[0;94;40m"},
                 {10, "\x1b[0;92;40m"}, {11, "\x1b[0;96;40m"}, {12, "\x1b[0;91;40m"},
                 {14, "\x1b[0;93;40m"}, {15, "\x1b[0;97;40m"}};
    for (const auto& c : cases) {
        Rig rig;
        rig.console.clear();
        // Drops the bytes of the clear, so that a sequence found below comes from the colour
        // change.
        rig.machine.clearOutput();
        rig.console.setColour(c.pc);
        rig.console.writeText("x");
        EXPECT_NE(rig.machine.output().find(c.sgr), std::string::npos) << "colour " << c.pc;
        // The emulated terminal turns the bytes back into a PC number, which checks the mapping in
        // the other direction.
        EXPECT_EQ(rig.terminal().cell(1, 1).foreground, c.pc);
    }
}

// The colour is changed after the text is written, so the old text's colour must be gone as well
// as its characters.
TEST(ConsoleModel, ClearBlanksTheTextAreaInTheColourInForce) {
    Rig rig;
    rig.console.writeLine("old text");
    rig.console.setColour(9);
    rig.console.clear();
    for (int r = 1; r <= textRows; ++r) {
        EXPECT_EQ(rig.console.rowText(r), blanks(80)) << r;
        // One hex digit stands for each cell's colour: 9 here, and A and C for 10 and 12 in the
        // scrolling test.
        EXPECT_EQ(modelColours(rig.console, r), std::string(80, '9')) << r;
    }
    EXPECT_EQ(rig.console.cursorRow(), 1);
    EXPECT_EQ(rig.console.cursorColumn(), 1);
    expectTerminalAgrees(rig);
    // The terminal's clear goes row by row: no erase to the end of the screen.
    EXPECT_EQ(rig.machine.output().find("\x1b[J"), std::string::npos);
    // Either erase would blank row 25 too, which lies below the text area.
    EXPECT_EQ(rig.machine.output().find("\x1b[2J"), std::string::npos);
}

// A full row does not wrap by itself: the cursor waits past the edge until more comes. If it
// wrapped at once, the line end would leave an empty row and the "y" would land on row 3.
TEST(ConsoleModel, EightyCharactersAndALineEndAdvanceOneRow) {
    Rig rig;
    rig.console.clear();
    rig.console.writeText(std::string(80, 'x'));
    EXPECT_EQ(rig.console.cursorRow(), 1);
    EXPECT_EQ(rig.console.cursorColumn(), 81); // just past the edge
    expectTerminalAgrees(rig);
    rig.console.lineEnd();
    EXPECT_EQ(rig.console.cursorRow(), 2);
    EXPECT_EQ(rig.console.cursorColumn(), 1);
    rig.console.writeText("y");
    EXPECT_EQ(rig.console.rowText(2), "y" + blanks(79));
    expectTerminalAgrees(rig);
}

// The wrap is made by the "b", the 81st character. It lands on row 2, column 1, and the "c" after
// it leaves the cursor at column 3.
TEST(ConsoleModel, TheCharacterAfterTheEdgeGoesToTheNextRow) {
    Rig rig;
    rig.console.clear();
    rig.console.writeText(std::string(80, 'a') + "bc");
    EXPECT_EQ(rig.console.rowText(1), std::string(80, 'a'));
    EXPECT_EQ(rig.console.rowText(2), "bc" + blanks(78));
    EXPECT_EQ(rig.console.cursorRow(), 2);
    EXPECT_EQ(rig.console.cursorColumn(), 3);
    expectTerminalAgrees(rig);
}

TEST(ConsoleModel, ALineEndOnRow24ScrollsTheTextAreaOnly) {
    Rig rig;
    rig.console.clear();
    for (int i = 1; i <= 24; ++i)
        rig.console.writeLine("line " + std::to_string(i));
    // The 24th line end scrolled: line 1 is gone, row 24 is blank.
    EXPECT_EQ(rig.console.rowText(1).substr(0, 6), "line 2");
    EXPECT_EQ(rig.console.rowText(23).substr(0, 7), "line 24");
    EXPECT_EQ(rig.console.cursorRow(), 24);
    EXPECT_EQ(rig.console.cursorColumn(), 1);
    rig.console.setColour(12);
    rig.console.writeLine("red");
    EXPECT_EQ(rig.console.rowText(23).substr(0, 3), "red");
    EXPECT_EQ(rig.console.rowText(24), blanks(80));
    // The row scrolling blanks takes the colour in force.
    EXPECT_EQ(modelColours(rig.console, 24), std::string(80, 'C'));
    EXPECT_EQ(rig.console.cursorRow(), 24);
    expectTerminalAgrees(rig);
    // An empty line right after a colour change scrolls in that colour too.
    rig.console.setColour(10);
    rig.console.writeLine("");
    EXPECT_EQ(modelColours(rig.console, 24), std::string(80, 'A'));
    expectTerminalAgrees(rig);
}

// 23 line ends bring the cursor to row 24. The first 80 characters fill that row, and the 81st has
// to scroll before it can be placed, which moves the full row up to 23.
TEST(ConsoleModel, WrappingOnRow24ScrollsToo) {
    Rig rig;
    rig.console.clear();
    for (int i = 1; i < 24; ++i)
        rig.console.lineEnd();
    rig.console.writeText(std::string(81, 'w'));
    EXPECT_EQ(rig.console.rowText(23), std::string(80, 'w'));
    EXPECT_EQ(rig.console.rowText(24), "w" + blanks(79));
    EXPECT_EQ(rig.console.cursorRow(), 24);
    EXPECT_EQ(rig.console.cursorColumn(), 2);
    expectTerminalAgrees(rig);
}

// One item and the place it is written from; lineEndFirst is the expected result, not an input to
// the console.
struct ItemCase {
    int startColumn; // where the cursor is before the item
    int length;
    bool lineEndFirst;
};

// The room left is 80 - column + 1, so 11 at column 70 and 79 at column 2. An item that needs more
// starts on a new row, except from column 1, where a line end would gain nothing.
TEST(ConsoleModel, AnItemLongerThanTheRoomLeftStartsOnTheNextRow) {
    const ItemCase cases[] = {
        {70, 11, false}, // exactly the room left: it fits
        {70, 12, true},  // one more: a line end first
        {1, 100, false}, // column 1: it wraps, no empty row first
        {81, 1, true},   // past the edge: no room at all
        {2, 79, false},  {2, 80, true},
    };
    for (const ItemCase& c : cases) {
        Rig rig;
        rig.console.clear();
        // For start column 81 this writes 80 dots, which leaves the cursor past the edge but still
        // on row 1.
        rig.console.writeText(std::string(static_cast<std::size_t>(c.startColumn - 1), '.'));
        const int rowBefore = rig.console.cursorRow();
        rig.console.writeItem(std::string(static_cast<std::size_t>(c.length), 'i'), false);
        const int expectedStartRow = rowBefore + (c.lineEndFirst ? 1 : 0);
        const int expectedStartColumn = c.lineEndFirst ? 1 : c.startColumn;
        EXPECT_EQ(rig.console.cell(expectedStartRow, expectedStartColumn).ch, 'i')
            << c.startColumn << "/" << c.length;
        // The room that was too small must stay blank, so no part of the item was written there.
        // Past the edge there is no such cell to look at.
        if (c.lineEndFirst && c.startColumn <= columns) {
            EXPECT_EQ(rig.console.cell(rowBefore, c.startColumn).ch, ' ');
        }
        expectTerminalAgrees(rig);
    }
}

TEST(ConsoleModel, AnEmptyItemWritesNothingButItsLineEnd) {
    Rig rig;
    rig.console.clear();
    rig.console.writeText(std::string(79, '.'));
    // The second argument asks for a line end after the item; without it an empty item leaves the
    // cursor at column 80.
    rig.console.writeItem("", false);
    EXPECT_EQ(rig.console.cursorRow(), 1);
    EXPECT_EQ(rig.console.cursorColumn(), 80);
    rig.console.lineEnd();
    rig.console.writeLine("");
    EXPECT_EQ(rig.console.cursorRow(), 3);
    EXPECT_EQ(rig.console.rowText(2), blanks(80));
    expectTerminalAgrees(rig);
}

// A tab writes blanks up to the column before its target: from 1 to 28 that is 27 blanks. Since it
// cannot go back, a tab from 30 to 28 goes to row 2 and writes the 27 blanks there.
TEST(ConsoleModel, TabToAColumn) {
    struct TabCase {
        int startColumn;
        int tab;
        int rowAfter;
        int blanksWritten;
    };
    const TabCase cases[] = {
        {1, 28, 1, 27},  {1, 24, 1, 23}, {28, 28, 1, 0}, // at the column: nothing
        {30, 28, 2, 27},                                 // past it: a line end, then the blanks
        {81, 80, 2, 79},
    };
    for (const TabCase& c : cases) {
        Rig rig;
        rig.console.clear();
        rig.console.writeText(std::string(static_cast<std::size_t>(c.startColumn - 1), '.'));
        // The dots keep the starting colour, so the cells in colour 5 counted below are just the
        // blanks the tab wrote.
        rig.console.setColour(5);
        rig.console.tabTo(c.tab);
        EXPECT_EQ(rig.console.cursorRow(), c.rowAfter) << c.startColumn << "->" << c.tab;
        EXPECT_EQ(rig.console.cursorColumn(), c.tab);
        int written = 0;
        for (int col = 1; col <= columns; ++col)
            written += rig.console.cell(c.rowAfter, col).foreground == 5 ? 1 : 0;
        EXPECT_EQ(written, c.blanksWritten);
        expectTerminalAgrees(rig);
    }
}

// Writing to the machine directly goes past the screen model, as a command's output does. The
// model can only learn of the move from the cursor answer, and the next text must follow on from
// there.
TEST(ConsoleModel, AfterACommandTheCursorIsWhereTheConsoleSays) {
    Rig rig;
    rig.console.clear();
    rig.console.writeLine("before");
    // The command's output moves the terminal's cursor; the console reports it.
    rig.machine.writeOutput("\x1b[10;5H");
    rig.machine.setCursorAnswer(host::CursorPosition{10, 5});
    rig.console.afterCommand();
    EXPECT_EQ(rig.console.cursorRow(), 10);
    EXPECT_EQ(rig.console.cursorColumn(), 5);
    rig.console.writeText("here");
    EXPECT_EQ(rig.console.rowText(10).substr(4, 4), "here");
    expectTerminalAgrees(rig);
}

// The model says 14 in any case; it is the comparison with the terminal that fails if the colour
// is not sent again after the command.
TEST(ConsoleModel, ACommandThatChangedTheColourDoesNotLeakIt) {
    Rig rig;
    rig.console.setColour(14);
    rig.console.clear();
    rig.console.writeText("a");
    rig.machine.writeOutput("\x1b[0;31m"); // the command's own colour
    rig.machine.setCursorAnswer(host::CursorPosition{1, 2});
    rig.console.afterCommand();
    rig.console.writeText("b");
    EXPECT_EQ(rig.console.cell(1, 2).foreground, 14);
    expectTerminalAgrees(rig);
}

// Row 25 is outside the text area, so the console cannot go on writing there. The line end scrolls
// "top" away and leaves the cursor on row 24, whose next line end then moves "after" up to row 23.
TEST(ConsoleModel, ACommandLeavingRow25GetsALineEndFirst) {
    Rig rig;
    rig.console.clear();
    rig.console.writeLine("top");
    rig.console.writeLine("second");
    rig.machine.writeOutput("\x1b[25;7H");
    rig.machine.setCursorAnswer(host::CursorPosition{25, 7});
    rig.console.afterCommand();
    // Rows 1 to 24 scrolled; the cursor is on row 24.
    EXPECT_EQ(rig.console.rowText(1).substr(0, 6), "second");
    EXPECT_EQ(rig.console.cursorRow(), 24);
    EXPECT_EQ(rig.console.cursorColumn(), 1);
    rig.console.writeLine("after");
    EXPECT_EQ(rig.console.rowText(23).substr(0, 5), "after");
    expectTerminalAgrees(rig);
}

// No cursor answer is set here, so the model has to guess: from row 3 it goes to row 4, and from
// row 24 it stays on 24, the last text row. Only the model moves, so the terminal is not compared.
TEST(ConsoleModel, WithoutAnAnswerTheCursorIsTakenAsColumn1OfTheNextRow) {
    struct Case {
        int rowBefore;
        int rowAfter;
    };
    for (const Case c : {Case{3, 4}, Case{24, 24}}) {
        Rig rig;
        rig.console.clear();
        for (int i = 1; i < c.rowBefore; ++i)
            rig.console.lineEnd();
        rig.console.writeText("abc");
        // From here on the output holds only what afterCommand itself sends.
        rig.machine.clearOutput();
        rig.console.afterCommand();
        EXPECT_EQ(rig.console.cursorRow(), c.rowAfter);
        EXPECT_EQ(rig.console.cursorColumn(), 1);
        EXPECT_EQ(rig.machine.output(), ""); // the terminal's cursor is left where it is
    }
}

// With no clear to put the cursor at a known place, the first output has to ask for it. Seven
// characters from column 10 leave the cursor at column 17.
TEST(ConsoleModel, OutputBeforeAnyClearStartsAtTheTerminalsCursor) {
    Rig rig;
    rig.machine.setCursorAnswer(host::CursorPosition{5, 10});
    rig.console.writeText("*Break*");
    EXPECT_EQ(rig.console.rowText(5).substr(9, 7), "*Break*");
    const Vt100 t = rig.terminal();
    EXPECT_EQ(t.rowText(5).substr(9, 7), "*Break*");
    EXPECT_EQ(t.row(), 5);
    EXPECT_EQ(t.column(), 17);
    // The first output limits scrolling to the text rows, even without a clear.
    EXPECT_EQ(t.bottom(), textRows);
}

TEST(ConsoleModel, OutputBeforeAnyClearOnRow25ScrollsFirst) {
    Rig rig;
    rig.machine.setCursorAnswer(host::CursorPosition{25, 1});
    rig.console.writeText("x");
    EXPECT_EQ(rig.console.cursorRow(), 24);
    const Vt100 t = rig.terminal();
    EXPECT_EQ(t.rowText(24).substr(0, 1), "x");
    // The test writes no "#" itself: these cells were there before the first output, so row 25 was
    // neither scrolled nor blanked.
    EXPECT_EQ(t.rowText(25), std::string(80, '#'));
}

// Resetting the region sends a terminal's cursor to the top left, so finish has to put it back: on
// row 2, just after the seven characters of "EXITING".
TEST(ConsoleModel, FinishResetsTheRegionAndKeepsTheCursor) {
    Rig rig;
    rig.console.finish();
    EXPECT_EQ(rig.machine.output(), ""); // nothing was set up, nothing to undo
    rig.console.clear();
    rig.console.writeLine("one");
    rig.console.writeText("EXITING");
    rig.console.finish();
    const Vt100 t = rig.terminal();
    EXPECT_EQ(t.top(), 1);
    EXPECT_EQ(t.bottom(), rows);
    EXPECT_EQ(t.row(), 2);
    EXPECT_EQ(t.column(), 8);
    EXPECT_EQ(t.rowText(2).substr(0, 7), "EXITING");
    EXPECT_EQ(t.foreground(), 7);
}

TEST(ConsoleModel, TheEndSendsTheColourInForceOrTheTerminalsOwn) {
    for (const Finish how : {Finish::inColour, Finish::asFound}) {
        Rig rig;
        rig.console.clear();
        rig.console.setColour(15);
        // Should a signal end the run now: the region reset in place, the
        // terminal's own colours.
        EXPECT_EQ(rig.machine.terminalRestore(), "\x1b"
                                                 "7\x1b[r\x1b"
                                                 "8\x1b[0m");
        rig.machine.clearOutput();
        rig.console.finish(how);
        // The position sent is 1;1 because the clear left the cursor there and nothing was written
        // since.
        EXPECT_EQ(rig.machine.output(), how == Finish::inColour ? "\x1b[r\x1b[1;1H\x1b[0;97;40m"
                                                                : "\x1b[r\x1b[1;1H\x1b[0m");
        // After finish nothing is left for a signal to undo.
        EXPECT_EQ(rig.machine.terminalRestore(), "");
    }
}

// The environment is set after the rig is built, so the console must not settle on colours or
// escapes before its first use.
TEST(ConsoleModel, NoColourAndADumbTerminal) {
    Rig noColour;
    noColour.machine.setEnvironment({"NO_COLOR=1"});
    Rig dumb;
    dumb.machine.setEnvironment({"TERM=dumb"});
    for (Rig* rig : {&noColour, &dumb}) {
        rig->console.setColour(12);
        rig->console.clear();
        rig->console.writeLine("MATCH DETECTED");
        rig->console.finish(Finish::asFound);
    }
    // The text is in capitals, so an "m" in the output could only come from a colour sequence.
    EXPECT_EQ(noColour.machine.output().find("m"), std::string::npos) << "no SGR";
    EXPECT_EQ(noColour.machine.terminalRestore(), "");
    // A dumb terminal gets the text as a redirection does.
    EXPECT_EQ(dumb.machine.output(), "MATCH DETECTED\r\n");
}

// After 70 dots the column is 71, with room for 10, so the item of 12 gets a line end first. It
// ends at column 13, past the tab's target of 5, so another line end and 4 blanks come before the
// "x".
TEST(ConsoleRedirected, PlainBytesWithCrLfAndTheRulesInTheStreamsColumns) {
    Rig rig(false);
    rig.console.setColour(12);
    rig.console.clear(); // the screen's alone: nothing in the stream
    rig.console.writeText(std::string(70, '.'));
    rig.console.clear(); // and the stream's column stays at 71
    rig.console.writeItem(std::string(12, 'i'), false);
    rig.console.tabTo(5);
    rig.console.writeLine("x");
    rig.console.writeLine("");
    EXPECT_EQ(rig.machine.output(),
              std::string(70, '.') + "\r\n" + std::string(12, 'i') + "\r\n    x\r\n\r\n");
    // The text did not reach the screen.
    for (int r = 1; r <= textRows; ++r)
        EXPECT_EQ(rig.console.rowText(r), blanks(80));
    rig.console.afterCommand();
    rig.console.finish();
    EXPECT_EQ(rig.machine.output().find('\x1b'), std::string::npos);
}

// Plain text runs on past column 80 without a break, but items still count columns: after 85
// characters there is no room left, so "y" gets a line end first.
TEST(ConsoleRedirected, NoRightEdgeInTheStream) {
    Rig rig(false);
    rig.console.writeText(std::string(85, 'x'));
    rig.console.writeItem("y", true);
    EXPECT_EQ(rig.machine.output(), std::string(85, 'x') + "\r\ny\r\n");
}

} // namespace
} // namespace tolvane::console::test
