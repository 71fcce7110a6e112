// The break key: "*Break*" at the cursor, every file closed, the prompt and
// a key on a console only, exit code 0.
#include "console/keyboard.h"
#include "console/screens.h"
#include "console_rig.h"
#include "host/services.h"

#include <gtest/gtest.h>

namespace tolvane::console::test {
namespace {

// Checks that a requested break ends the run with exit code 0 by throwing host::RunEnd, and that
// the prompt and its wait for a key need both standard input and output on the console. The tests
// set the request on the memory machine, then meet it through this helper or inside a screen
// function. A poll that returns gives -1 here, so it cannot pass for exit code 0.
int exitCodeOfPoll(Rig& rig) {
    try {
        pollKeyboard(rig.console);
    } catch (const host::RunEnd& end) {
        return end.exitCode;
    }
    return -1;
}

TEST(Break, NoRequestDoesNothing) {
    Rig rig;
    pollKeyboard(rig.console);
    EXPECT_EQ(rig.machine.output(), "");
    EXPECT_EQ(rig.machine.keyboardFlushes(), 0);
}

TEST(Break, OnTheConsoleThePromptWaitsForAKey) {
    Rig rig;
    FakeFile log(rig.files, "C:\\FAX\\TOLVANE.LOG");
    clearScreen(rig.console);
    rig.console.writeText("abc");
    rig.machine.requestBreak();
    EXPECT_EQ(exitCodeOfPoll(rig), 0);
    EXPECT_EQ(rig.machine.keyboardFlushes(), 1);
    EXPECT_EQ(rig.machine.keysRead(), 1);
    EXPECT_TRUE(log.dropped);
    EXPECT_TRUE(rig.files.empty());
    // "abc" fills columns 1 to 3 and "*Break*" 4 to 10; the blank at 11 shows that the prompt went
    // to the next row.
    EXPECT_EQ(rig.console.rowText(1).substr(0, 11), "abc*Break* ");
    EXPECT_EQ(rig.console.rowText(2).substr(0, 34), "Press any key to return to system ");
    EXPECT_EQ(rig.console.cursorRow(), 3);
    EXPECT_EQ(rig.console.cursorColumn(), 1);
    expectTerminalAgrees(rig);
}

TEST(Break, RedirectedThereIsNoPrompt) {
    struct Case {
        bool stdoutIsConsole;
        bool stdinIsConsole;
        std::string output; // what standard output gets after the clear
    };
    const Case cases[] = {
        {true, false, ""}, // on the screen: checked below
        {false, true, "abc*Break*"},
        {false, false, "abc*Break*"},
    };
    for (const Case& c : cases) {
        Rig rig(c.stdoutIsConsole, c.stdinIsConsole);
        FakeFile log(rig.files, "C:\\FAX\\TOLVANE.LOG");
        clearScreen(rig.console);
        rig.console.writeText("abc");
        rig.machine.requestBreak();
        EXPECT_EQ(exitCodeOfPoll(rig), 0);
        EXPECT_EQ(rig.machine.keysRead(), 0);
        // The keyboard is flushed in all three cases, even though no key is read.
        EXPECT_EQ(rig.machine.keyboardFlushes(), 1);
        EXPECT_TRUE(log.dropped);
        if (c.stdoutIsConsole) {
            EXPECT_EQ(rig.console.rowText(1).substr(0, 11), "abc*Break* ");
            EXPECT_EQ(rig.console.rowText(2), blanks(80));
            // 3 columns of "abc" and 7 of "*Break*" leave the cursor at 11: with no prompt, no
            // line break follows either.
            EXPECT_EQ(rig.console.cursorColumn(), 11);
            expectTerminalAgrees(rig);
        } else {
            EXPECT_EQ(rig.machine.output(), c.output);
        }
    }
}

TEST(Break, DuringTheClosingPauseEndsTheRunAtTheNextStep) {
    Rig rig;
    // The break falls into the first pause, after eight rows are written and before the exit line,
    // so "*Break*" takes row 9, where "EXITING WITH ERRORLEVEL 3" would have stood.
    rig.machine.breakDuringPause(0);
    try {
        showClosing(rig.console, ClosingVariant::thanks, 3);
        FAIL() << "the closing screen did not end the run";
    } catch (const host::RunEnd& end) {
        EXPECT_EQ(end.exitCode, 0);
    }
    EXPECT_EQ(rig.machine.output().find("EXITING"), std::string::npos);
    EXPECT_EQ(rig.console.rowText(9).substr(0, 8), "*Break* ");
    EXPECT_EQ(rig.console.rowText(10).substr(0, 33), "Press any key to return to system");
    expectTerminalAgrees(rig);
}

TEST(Break, BeforeAStepOfAScreen) {
    Rig rig;
    clearScreen(rig.console);
    // Requested after the clear, so that the poll that meets it is one made by showNoMatch.
    rig.machine.requestBreak();
    EXPECT_THROW(showNoMatch(rig.console), host::RunEnd);
    // Polled before the colour was set: nothing of the screen shows.
    EXPECT_EQ(rig.console.colour(), 7);
    EXPECT_EQ(rig.console.rowText(1).substr(0, 8), "*Break* ");
}

} // namespace
} // namespace tolvane::console::test
