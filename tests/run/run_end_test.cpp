// How a run ends, apart from the flows: the break key between two steps
// ("*Break*" at the cursor, every file closed, the prompt and a key on a
// console only, exit code 0), the closing screen's close of every file and
// its exit code, and the exit code's low 8 bits.
#include "console/console_rig.h"
#include "console/screens.h"
#include "failure/failure.h"
#include "host/memory_machine.h"
#include "host/open_file_table.h"
#include "run/context.h"
#include "run/flows.h"
#include "run/next.h"
#include "run/step_runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace tolvane::run::test {
namespace {

using console::ClosingVariant;
using console::test::blanks;
using console::test::expectTerminalAgrees;

// A run's context on the memory machine, with the terminal its bytes make.
struct Rig : console::test::TerminalMachine {
    using TerminalMachine::TerminalMachine;
    // The references below point into ctx, so it must stay declared ahead of them: members are
    // built in the order of their declaration.
    Context ctx{machine};
    console::Console& console = ctx.console;
    host::OpenFileTable& files = ctx.files;
};

// An open file that notes how it was closed.
struct FakeFile final : host::OpenFile {
    // Joins the table in the body, once path and failing are set. The file keeps a reference to
    // the table, so each test declares its Rig first and the table outlives the file.
    FakeFile(host::OpenFileTable& table, std::string path,
             std::optional<failure::FailureKind> failing = std::nullopt)
        : table(table), path(std::move(path)), failing(failing) {
        table.add(*this);
    }
    const std::string& fullPath() const override { return path; }
    host::OpenMode openMode() const override { return host::OpenMode::write; }
    // Leaves the table before it may raise, so even a failing close takes its entry out; closed
    // then stays false.
    void close() override {
        table.remove(*this);
        if (failing) failure::raiseFailure(*failing);
        closed = true;
    }
    void closeDropping() noexcept override {
        table.remove(*this);
        dropped = true;
    }

    host::OpenFileTable& table;
    std::string path;
    std::optional<failure::FailureKind> failing;
    bool closed = false;
    bool dropped = false;
};

// Polls once and folds the answer into one number. -1 stands for a run that goes on and cannot
// clash with a real code, because RunEnd keeps the low 8 bits, 0 to 255.
int exitCodeOfPoll(Rig& rig) {
    const std::optional<RunEnd> end = breakBetweenSteps(rig.ctx);
    return end ? end->exitCode : -1;
}

TEST(BreakBetweenSteps, NoRequestDoesNothing) {
    Rig rig;
    EXPECT_FALSE(breakBetweenSteps(rig.ctx));
    EXPECT_EQ(rig.machine.output(), "");
    // Without a request nothing is flushed, so keys typed ahead stay for the steps that follow.
    EXPECT_EQ(rig.machine.keyboardFlushes(), 0);
}

TEST(BreakBetweenSteps, OnTheConsoleThePromptWaitsForAKey) {
    Rig rig;
    FakeFile log(rig.files, "C:\\FAX\\TOLVANE.LOG");
    console::clearScreen(rig.console);
    rig.console.writeText("abc");
    rig.machine.requestBreak();
    EXPECT_EQ(exitCodeOfPoll(rig), 0);
    EXPECT_EQ(rig.machine.keyboardFlushes(), 1);
    EXPECT_EQ(rig.machine.keysRead(), 1);
    EXPECT_TRUE(log.dropped);
    EXPECT_TRUE(rig.files.empty());
    // abc fills columns 1 to 3 and *Break* 4 to 10, so the eleventh character compared is still
    // blank. The prompt starts on the next row, and after the key the cursor goes to the start of
    // row 3.
    EXPECT_EQ(rig.console.rowText(1).substr(0, 11), "abc*Break* ");
    EXPECT_EQ(rig.console.rowText(2).substr(0, 34), "Press any key to return to system ");
    EXPECT_EQ(rig.console.cursorRow(), 3);
    EXPECT_EQ(rig.console.cursorColumn(), 1);
    expectTerminalAgrees(rig);
}

TEST(BreakBetweenSteps, RedirectedThereIsNoPrompt) {
    struct Case {
        bool stdoutIsConsole;
        bool stdinIsConsole;
        std::string output; // what standard output gets after the clear
    };
    // The prompt needs both input and output on the console, and each row takes at least one away.
    // The keyboard is flushed in all three cases, though no key is read.
    const Case cases[] = {
        {true, false, ""}, // on the screen: checked below
        {false, true, "abc*Break*"},
        {false, false, "abc*Break*"},
    };
    for (const Case& c : cases) {
        Rig rig(c.stdoutIsConsole, c.stdinIsConsole);
        FakeFile log(rig.files, "C:\\FAX\\TOLVANE.LOG");
        console::clearScreen(rig.console);
        rig.console.writeText("abc");
        rig.machine.requestBreak();
        EXPECT_EQ(exitCodeOfPoll(rig), 0);
        EXPECT_EQ(rig.machine.keysRead(), 0);
        EXPECT_EQ(rig.machine.keyboardFlushes(), 1);
        EXPECT_TRUE(log.dropped);
        if (c.stdoutIsConsole) {
            EXPECT_EQ(rig.console.rowText(1).substr(0, 11), "abc*Break* ");
            EXPECT_EQ(rig.console.rowText(2), blanks(80));
            // Ten characters leave the cursor in column 11: without the prompt no line end follows
            // *Break*.
            EXPECT_EQ(rig.console.cursorColumn(), 11);
            expectTerminalAgrees(rig);
        } else {
            EXPECT_EQ(rig.machine.output(), c.output);
        }
    }
}

TEST(BreakBetweenSteps, DuringTheClosingPauseEndsTheRunAtTheNextStep) {
    Rig rig;
    rig.machine.breakDuringPause(0);
    // A request made during the pause is picked up by the poll before the next step, so the
    // EXITING line is not written and the end carries the break's 0 in place of the 3 passed in.
    const RunEnd end = showClosing(rig.ctx, ClosingVariant::thanks, 3);
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(rig.machine.output().find("EXITING"), std::string::npos);
    EXPECT_EQ(rig.console.rowText(9).substr(0, 8), "*Break* ");
    EXPECT_EQ(rig.console.rowText(10).substr(0, 33), "Press any key to return to system");
    expectTerminalAgrees(rig);
}

TEST(BreakBetweenSteps, BeforeAStepOfAScreen) {
    Rig rig;
    console::clearScreen(rig.console);
    rig.machine.requestBreak();
    EXPECT_FALSE(runSteps(rig.ctx, console::noMatchScreen()).goesOn());
    // Polled before the colour was set: nothing of the screen shows.
    EXPECT_EQ(rig.console.colour(), 7);
    EXPECT_EQ(rig.console.rowText(1).substr(0, 8), "*Break* ");
}

TEST(ClosingScreen, ClosingClosesEveryFileBeforeItsPause) {
    Rig rig;
    FakeFile log(rig.files, "C:\\FAX\\TOLVANE.LOG");
    EXPECT_EQ(showClosing(rig.ctx, ClosingVariant::thanks, 3).exitCode, 3);
    // The closing screen uses close(), whose failure counts; a break uses closeDropping(), which
    // cannot raise.
    EXPECT_TRUE(log.closed);
    EXPECT_TRUE(rig.files.empty());
}

TEST(ClosingScreen, AFailureToCloseEndsTheClosingScreenBeforeItsPause) {
    Rig rig;
    FakeFile log(rig.files, "C:\\FAX\\TOLVANE.LOG", failure::FailureKind::diskFull);
    try {
        showClosing(rig.ctx, ClosingVariant::request, 3);
        FAIL() << "the closing screen went on";
    } catch (const failure::Failure& failed) {
        EXPECT_EQ(failed.kind, failure::FailureKind::diskFull);
    }
    // No pause and no EXITING line: the close comes ahead of both, and its failure passes out of
    // showClosing() to the caller.
    EXPECT_TRUE(rig.machine.pauses().empty());
    EXPECT_EQ(rig.machine.output().find("EXITING"), std::string::npos);
    // The trap's lines follow the closing screen's.
    EXPECT_EQ(rig.console.cursorRow(), 9);
    EXPECT_EQ(rig.console.cursorColumn(), 1);
}

// The closing screen ends the run with its exit code; every other screen
// goes on.
TEST(ClosingScreen, EndsTheRunWithItsCodeAndNoOtherScreenDoes) {
    struct Case {
        ClosingVariant variant;
        int exitCode;
    };
    // thanks comes with both 3 and 2, so the code must follow the argument and not the variant.
    for (const Case& c : {Case{ClosingVariant::thanks, 3}, Case{ClosingVariant::thanks, 2},
                          Case{ClosingVariant::request, 3}}) {
        Rig rig;
        EXPECT_EQ(showClosing(rig.ctx, c.variant, c.exitCode).exitCode, c.exitCode);
    }
    // Holds the functions and not their screens, so each screen is built inside the loop.
    const std::function<console::Screen()> others[] = {console::noMatchScreen, console::matchScreen,
                                                       console::wakeUpScreen,
                                                       console::nothingToSendScreen};
    for (const auto& screen : others) {
        Rig rig;
        EXPECT_TRUE(runSteps(rig.ctx, screen()).goesOn());
    }
}

TEST(RunEnd, KeepsTheLowEightBits) {
    // 256 + 2 is 258, or 0x102; masked with 0xFF it leaves 2. The smaller codes pass unchanged.
    for (int code : {0, 1, 3, 256 + 2}) {
        const RunEnd end(code);
        EXPECT_EQ(end.exitCode, code & 0xFF);
    }
}

} // namespace
} // namespace tolvane::run::test
