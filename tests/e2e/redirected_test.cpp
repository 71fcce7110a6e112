// The built programs with standard input from /dev/null, standard output
// into a pipe and no controlling terminal, as a calling batch job sees them.
#include "station_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::e2e {
namespace {

// Plain bytes: no escape codes, every line ended by CR LF.
void expectPlain(const std::string& output) {
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\n') {
            ASSERT_TRUE(i > 0 && output[i - 1] == '\r') << "a bare LF at " << i;
        }
        if (output[i] == '\r') {
            ASSERT_TRUE(i + 1 < output.size() && output[i + 1] == '\n') << "a bare CR at " << i;
        }
    }
}

std::vector<std::string> linesOf(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (auto end = output.find("\r\n"); end != std::string::npos; end = output.find("\r\n", at)) {
        lines.push_back(output.substr(at, end - at));
        at = end + 2;
    }
    lines.push_back(output.substr(at));
    return lines;
}

class RedirectedPaths : public StationPaths {};

TEST_P(RedirectedPaths, WritesTheScreenLinesAsPlainTextAndEveryPauseRunsItsTime) {
    const PathCase& c = GetParam();
    arrange(c.path);
    ASSERT_FALSE(HasFatalFailure());
    const auto start = Clock::now();
    const RedirectedResult r = runTolvane(60s);
    const auto elapsed = msSince(start);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    // A run that ends through the failure path says why, below the screen:
    // here, that nothing is sent before the hold time.
    if (c.exitCode == 1)
        EXPECT_EQ(r.errors.rfind("tolvane: file not found: opening the fax record (nothing is "
                                 "sent before the hold time ",
                                 0),
                  0u)
            << r.errors;
    else
        EXPECT_EQ(r.errors, "");
    expectPlain(r.output);

    // Each text begins a line of its own, in order.
    const std::vector<std::string> lines = linesOf(r.output);
    std::size_t next = 0;
    for (const Step& step : c.steps) {
        while (next < lines.size() && lines[next].rfind(step.text, 0) != 0)
            ++next;
        ASSERT_LT(next, lines.size()) << "no line \"" << step.text << "\" in order in\n"
                                      << r.output;
        ++next;
    }
    for (const std::string& text : c.absent)
        EXPECT_EQ(r.output.find(text), std::string::npos) << text;
    if (!c.lines.empty()) {
        std::vector<std::string> expected = c.lines;
        for (std::size_t i = 0; i < expected.size() && i < lines.size(); ++i) {
            if (expected[i] != notice) continue;
            expected[i] = lines[i];
            EXPECT_NE(lines[i].find_first_not_of(' '), std::string::npos) << "an empty notice";
        }
        EXPECT_EQ(lines, expected);
    }

    // With no keyboard no pause ends early (2 s are 36 ticks: 1.98 s).
    EXPECT_GE(elapsed, pauseSum(c) * 1000 * 9 / 10);
    checkEffects(c);
}

INSTANTIATE_TEST_SUITE_P(Paths, RedirectedPaths, ::testing::ValuesIn(pathCases()), caseName);

class RedirectedBreak : public BreakStation {};

TEST_P(RedirectedBreak, EndsAtOnceWithoutAPromptAndWithExitCodeZero) {
    const BreakCase& c = GetParam();
    RedirectedRun run(tolvane());
    ASSERT_TRUE(run.waitFor(c.after, 30s)) << run.output();
    const std::size_t shown = run.output().find(c.after) + c.after.size();
    std::this_thread::sleep_for(150ms); // into the pause
    run.signal(SIGINT);
    const auto signalled = Clock::now();
    EXPECT_EQ(run.wait(10s), 0) << run.output();
    // The pause would have run on for well over a second.
    EXPECT_LT(msSince(signalled), 1200);
    EXPECT_EQ(run.output().substr(shown), "\r\n*Break*");
    EXPECT_EQ(run.errors(), "");
    expectPlain(run.output());
    checkLeft(c);
}

INSTANTIATE_TEST_SUITE_P(Dispatch, RedirectedBreak, ::testing::ValuesIn(breakCases()), breakName);

} // namespace
} // namespace tolvane::e2e
