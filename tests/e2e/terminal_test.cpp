// The built programs in a pseudo-terminal, as someone watching the screen
// and pressing keys sees them.
#include "station_paths.h"
#include "support/vt100.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <signal.h>
#include <stdexcept>
#include <string>

namespace tolvane::e2e {
namespace {

using test::Vt100;
using test::Vt100Cell;

// Cells that nothing wrote to keep this.
const Vt100Cell marker{'~', 3, 4};

// The terminal's side of a run: it answers cursor queries from the screen
// that the bytes so far have drawn.
std::unique_ptr<TerminalRun> startInTerminal(const Launch& launch) {
    auto run = std::make_unique<TerminalRun>(launch);
    auto screen = std::make_shared<Vt100>(marker);
    run->answerCursorQueries([screen](std::string_view bytes) {
        screen->feed(bytes);
        return "\x1b[" + std::to_string(screen->row()) + ";" + std::to_string(screen->column()) +
               "R";
    });
    return run;
}

// The screen as the first `end` bytes of the output left it.
Vt100 screenAt(const std::string& output, std::size_t end) {
    Vt100 screen(marker);
    screen.feed(std::string_view(output).substr(0, end));
    return screen;
}

// Waits for each text in turn; after a text that a pause follows, a key
// once the pause has begun, and the next text then comes well before the
// pause would have ended. Gives the end of the last text in the output.
std::size_t playWithKeys(TerminalRun& run, const std::vector<Step>& steps) {
    std::size_t at = 0;
    Clock::time_point keyAt{};
    int pending = 0; // the pause that the key ended, seconds
    for (const Step& step : steps) {
        const auto limit = pending > 0 ? std::chrono::milliseconds(pending * 1000 / 2) : 20s;
        if (!run.waitFor(step.text, limit, at)) {
            ADD_FAILURE() << "\"" << step.text << "\" did not show"
                          << (pending > 0 ? " soon after a key ended the pause" : "")
                          << "; the output after the last text:\n"
                          << run.output().substr(at);
            return at;
        }
        if (pending > 0) {
            EXPECT_LT(msSince(keyAt), pending * 1000 / 2) << "before \"" << step.text << "\"";
        }
        at = run.output().find(step.text, at) + step.text.size();
        pending = step.pause;
        if (pending > 0) {
            run.watch(150ms); // the pause begins just after its text
            run.type("k");
            keyAt = Clock::now();
        }
    }
    return at;
}

void expectRow25Untouched(const Vt100& screen) {
    for (int column = 1; column <= Vt100::columns; ++column)
        ASSERT_EQ(screen.cell(25, column), marker) << "column " << column;
}

class TerminalPaths : public StationPaths {};

TEST_P(TerminalPaths, ShowsEachScreenInOrderAndAKeyEndsEachPause) {
    const PathCase& c = GetParam();
    arrange(c.path);
    ASSERT_FALSE(HasFatalFailure());
    const auto start = Clock::now();
    auto run = startInTerminal(tolvane());
    playWithKeys(*run, c.steps);
    EXPECT_EQ(run->wait(20s), c.exitCode) << run->output();
    EXPECT_LT(msSince(start), pauseSum(c) * 1000 / 2) << "pauses of " << pauseSum(c) << " s";
    for (const std::string& text : c.absent)
        EXPECT_EQ(run->output().find(text), std::string::npos) << text;
    const Vt100 left = screenAt(run->output(), run->output().size());
    EXPECT_TRUE(left.unknown().empty()) << left.unknown().front();
    expectRow25Untouched(left);
    checkEffects(c);
}

INSTANTIATE_TEST_SUITE_P(Paths, TerminalPaths, ::testing::ValuesIn(pathCases()), caseName);

std::vector<PathCase> closingCases() {
    std::vector<PathCase> out;
    for (const PathCase& c : pathCases())
        if (c.exitColour != 0) out.push_back(c);
    return out;
}

std::string blankRow() {
    return std::string(Vt100::columns, ' ');
}
std::string padded(const std::string& text) {
    return text + std::string(80 - text.size(), ' ');
}

// The characters of a row from the first to the last given column all in
// this foreground colour on black.
void expectColour(const Vt100& screen, int row, int from, int to, int colour) {
    for (int column = from; column <= to; ++column) {
        const Vt100Cell& cell = screen.cell(row, column);
        ASSERT_EQ(cell.foreground, colour) << "row " << row << " column " << column;
        ASSERT_EQ(cell.background, 0) << "row " << row << " column " << column;
    }
}

class ClosingScreen : public StationPaths {};

TEST_P(ClosingScreen, AsAPersonSeesIt) {
    const PathCase& c = GetParam();
    arrange(c.path);
    ASSERT_FALSE(HasFatalFailure());
    auto run = startInTerminal(tolvane());
    playWithKeys(*run, c.steps);
    ASSERT_EQ(run->wait(20s), c.exitCode);
    const std::string& output = run->output();
    const std::string exitLine = "EXITING WITH ERRORLEVEL " + std::to_string(c.exitCode);
    const auto exitAt = output.rfind(exitLine);
    ASSERT_NE(exitAt, std::string::npos);

    // The closing screen with its exit line, before anything else happens.
    const Vt100 shown = screenAt(output, exitAt + exitLine.size());
    EXPECT_TRUE(shown.unknown().empty()) << shown.unknown().front();
    EXPECT_EQ(shown.rowText(1), padded(title));
    expectColour(shown, 1, 1, static_cast<int>(title.size()), 14);
    EXPECT_EQ(shown.rowText(2), blankRow());
    EXPECT_NE(shown.rowText(3), blankRow()) << "the maker's notice";
    for (int column = 1; column <= Vt100::columns; ++column)
        if (shown.cell(3, column).ch != ' ') {
            EXPECT_EQ(shown.cell(3, column).foreground, 10) << "column " << column;
        }
    for (int row : {4, 5, 6, 8})
        EXPECT_EQ(shown.rowText(row), blankRow()) << "row " << row;
    const std::string& line = c.request ? request : thanks;
    EXPECT_EQ(shown.rowText(7), padded(line));
    expectColour(shown, 7, 1, static_cast<int>(line.size()), c.request ? 11 : 15);
    EXPECT_EQ(shown.rowText(9), padded(exitLine));
    expectColour(shown, 9, 1, static_cast<int>(exitLine.size()), c.exitColour);
    for (int row = 10; row <= 24; ++row)
        EXPECT_EQ(shown.rowText(row), blankRow()) << "row " << row;

    // What stays behind once the run has ended.
    const Vt100 left = screenAt(output, output.size());
    EXPECT_TRUE(left.unknown().empty()) << left.unknown().front();
    if (c.request) {
        for (int row = 1; row <= 24; ++row)
            EXPECT_EQ(left.rowText(row), blankRow()) << "the request variant clears, row " << row;
    } else {
        for (int row = 1; row <= 24; ++row)
            EXPECT_EQ(left.rowText(row), shown.rowText(row)) << "row " << row;
        expectColour(left, 9, 1, static_cast<int>(exitLine.size()), c.exitColour);
    }
    expectRow25Untouched(left);
    EXPECT_EQ(left.top(), 1) << "the whole screen scrolls again";
    EXPECT_EQ(left.bottom(), 25);
    // The closing screen's last colour, 15 on 0, reaches the terminal after
    // the exit line: the shell's prompt comes in it.
    EXPECT_NE(output.find("\x1b[0;97;40m", exitAt + exitLine.size()), std::string::npos)
        << output.substr(exitAt);
    EXPECT_EQ(left.foreground(), 15);
    EXPECT_EQ(left.background(), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, ClosingScreen, ::testing::ValuesIn(closingCases()), caseName);

// How a run leaves the terminal: after a signal that ends it, and with the
// environment asking for no colours, or for no control sequences at all.
class TerminalLeft : public PathStation {
  protected:
    const PathCase& forwarded() const {
        for (const PathCase& c : pathCases())
            if (c.path == Path::forwarded) return c;
        throw std::logic_error("no forwarded path");
    }
    // A forwarded fax's run, its pauses ended by keys.
    std::string runForwarded() {
        arrange(Path::forwarded);
        auto run = startInTerminal(tolvane());
        playWithKeys(*run, forwarded().steps);
        EXPECT_EQ(run->wait(20s), 3) << run->output();
        checkEffects(forwarded());
        return run->output();
    }
};

class EndingSignal : public TerminalLeft, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, DuringAPauseResetsTheRegionAndTheColoursAndEndsTheRun) {
    const int signal = GetParam();
    arrange(Path::forwarded);
    auto run = startInTerminal(tolvane());
    ASSERT_TRUE(run->waitFor(noMatch, 20s)) << run->output();
    run->watch(150ms); // into the pause
    const Vt100 before = screenAt(run->output(), run->output().size());
    ASSERT_EQ(before.bottom(), 24);
    kill(run->pid(), signal);
    EXPECT_EQ(run->wait(10s), 128 + signal) << "the signal ends it as it would have";
    const Vt100 left = screenAt(run->output(), run->output().size());
    EXPECT_TRUE(left.unknown().empty()) << left.unknown().front();
    EXPECT_EQ(left.top(), 1);
    EXPECT_EQ(left.bottom(), 25);
    EXPECT_EQ(left.foreground(), 7);
    EXPECT_EQ(left.background(), 0);
    // The cursor stays below the notice, the screen as it was.
    EXPECT_EQ(left.row(), before.row());
    EXPECT_EQ(left.column(), before.column());
    for (int row = 1; row <= 24; ++row)
        EXPECT_EQ(left.rowText(row), before.rowText(row)) << "row " << row;
    EXPECT_TRUE(exists("FAX/NEWFAX.DAT")) << "the next run finds the fax again";
}

// SIGQUIT takes the same way; its default action also dumps a core, which
// a test had better not leave behind.
INSTANTIATE_TEST_SUITE_P(Terminal, EndingSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) {
                             return info.param == SIGTERM ? "Sigterm" : "Sighup";
                         });

TEST_F(TerminalLeft, NoColourSendsNoColourCodes) {
    extraEnvironment = {"NO_COLOR=1"};
    const std::string output = runForwarded();
    EXPECT_NE(output.find("EXITING WITH ERRORLEVEL 3"), std::string::npos) << output;
    EXPECT_NE(output.find("\x1b[1;24r"), std::string::npos) << "the screen is handled as ever";
    for (std::size_t at = output.find("\x1b["); at != std::string::npos;
         at = output.find("\x1b[", at + 1)) {
        const std::size_t end = output.find_first_not_of("0123456789;", at + 2);
        ASSERT_NE(end, std::string::npos);
        EXPECT_NE(output[end], 'm') << "a colour code at " << at;
    }
}

TEST_F(TerminalLeft, ADumbTerminalGetsTheTextWithoutControlSequences) {
    extraEnvironment = {"TERM=dumb"};
    const std::string output = runForwarded();
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    for (const char* text :
         {"NO MATCH DETECTED", "TOLVANE V9.05 BETA", "EXITING WITH ERRORLEVEL 3"})
        EXPECT_NE(output.find(text), std::string::npos) << text;
}

class BreakKey : public BreakStation {};

TEST_P(BreakKey, EndsTheRunAfterAKeyWithExitCodeZero) {
    const BreakCase& c = GetParam();
    auto run = startInTerminal(tolvane());
    ASSERT_TRUE(run->waitFor(c.after, 30s)) << run->output();
    const std::size_t shown = run->output().find(c.after) + c.after.size();
    run->watch(150ms);
    run->interrupt();
    ASSERT_TRUE(run->waitFor("*Break*", 5s, shown)) << run->output().substr(shown);
    const std::size_t broke = run->output().find("*Break*", shown);
    ASSERT_TRUE(run->waitFor("Press any key to return to system", 5s, broke))
        << run->output().substr(broke);
    run->watch(300ms);
    EXPECT_FALSE(run->ended()) << "it waits for a key";
    run->type("k");
    EXPECT_EQ(run->wait(5s), 0);
    const std::string after = run->output().substr(shown);
    for (const char* text : {"NOTHING TO SEND", "TOLVANE V9.05", "EXITING", "BGFAX /SEND"})
        EXPECT_EQ(after.find(text), std::string::npos) << text << " after the break";
    checkLeft(c);
}

INSTANTIATE_TEST_SUITE_P(Dispatch, BreakKey, ::testing::ValuesIn(breakCases()), breakName);

} // namespace
} // namespace tolvane::e2e
