// The keyboard, the break key and the cursor query of the POSIX machine,
// on a real pseudo-terminal: each test runs the machine in a child whose
// controlling terminal is the pty, and plays the user at the master side.
// Bounds are generous: these machines can be loaded.
#include "host/posix_machine.h"

#include "posix_support.h"

using namespace tolvane::host;
using posix_test::nowNs;
using posix_test::pendingOn;
using posix_test::PtyChild;
using posix_test::Report;
using posix_test::sleepMs;

namespace {

constexpr std::int64_t ms = 1'000'000;

// The child's side: a machine holding the keyboard, the bytes already
// typed (`before`) waiting on the terminal, then one timed wait.
void timedWait(int out, std::optional<std::uint32_t> ticks, int before = 0) {
    std::string error;
    auto m = PosixMachine::create(error);
    if (!m) _exit(90);
    m->takeKeyboard();
    PtyChild::signal(out); // ready: the parent may type now
    const std::int64_t until = nowNs() + 5000 * ms;
    while (before > 0 && pendingOn(0) < before && nowNs() < until)
        sleepMs(5);
    PtyChild::signal(out); // the typed-ahead bytes are there
    Report r;
    r.began = nowNs();
    r.result = m->waitForKey(ticks) ? 1 : 0;
    r.ended = nowNs();
    r.pending = pendingOn(0);
    r.extra = m->takeBreakRequest() ? 1 : 0;
    m->releaseKeyboard();
    termios mode{};
    tcgetattr(0, &mode);
    // The terminal is back in the mode it had (canonical, echo), and a
    // second break check finds nothing.
    if (!(mode.c_lflag & ICANON) || !(mode.c_lflag & ECHO)) r.extra += 10;
    if (m->takeBreakRequest()) r.extra += 100;
    PtyChild::send(out, r);
}

TEST(PosixTerminal, AKeyEndsAPauseAtOnceAndStaysUnread) {
    PtyChild child([](int out) { timedWait(out, 55); }); // 55 ticks: 3.02 s
    ASSERT_TRUE(child.awaitReady());
    ASSERT_TRUE(child.awaitReady());
    sleepMs(1000);
    const std::int64_t typed = child.type("k");
    Report r;
    ASSERT_TRUE(child.awaitReport(r));
    EXPECT_EQ(r.result, 1);
    EXPECT_LT(r.ended - typed, 500 * ms);
    EXPECT_GE(r.ended - r.began, 900 * ms);
    EXPECT_LT(r.ended - r.began, 2500 * ms);
    EXPECT_EQ(r.pending, 1); // the key is still there for the shell
    EXPECT_EQ(r.extra, 0);   // no break; the mode is restored
    EXPECT_EQ(child.screen(50).find('k'), std::string::npos); // typed without echo
}

TEST(PosixTerminal, WithoutAKeyAPauseRunsItsFullTime) {
    PtyChild child([](int out) { timedWait(out, 18); }); // 0.99 s
    ASSERT_TRUE(child.awaitReady());
    ASSERT_TRUE(child.awaitReady());
    Report r;
    ASSERT_TRUE(child.awaitReport(r));
    EXPECT_EQ(r.result, 0);
    EXPECT_GE(r.ended - r.began, 985 * ms);
    EXPECT_LT(r.ended - r.began, 3000 * ms);
}

TEST(PosixTerminal, KeysTypedBeforeThePauseDoNotShortenIt) {
    PtyChild child([](int out) { timedWait(out, 18, 2); });
    ASSERT_TRUE(child.awaitReady());
    child.type("ab");
    ASSERT_TRUE(child.awaitReady());
    Report r;
    ASSERT_TRUE(child.awaitReport(r));
    EXPECT_EQ(r.result, 0);
    EXPECT_GE(r.ended - r.began, 985 * ms);
    EXPECT_EQ(r.pending, 2);
}

TEST(PosixTerminal, AKeyAfterThoseTypedAheadEndsThePause) {
    PtyChild child([](int out) { timedWait(out, 55, 1); });
    ASSERT_TRUE(child.awaitReady());
    child.type("a");
    ASSERT_TRUE(child.awaitReady());
    sleepMs(500);
    const std::int64_t typed = child.type("b");
    Report r;
    ASSERT_TRUE(child.awaitReport(r));
    EXPECT_EQ(r.result, 1);
    EXPECT_LT(r.ended - typed, 500 * ms);
    EXPECT_LT(r.ended - r.began, 2500 * ms);
    EXPECT_EQ(r.pending, 2);
}

TEST(PosixTerminal, CtrlCOnTheTerminalEndsThePauseAsABreak) {
    PtyChild child([](int out) { timedWait(out, 55); });
    ASSERT_TRUE(child.awaitReady());
    ASSERT_TRUE(child.awaitReady());
    sleepMs(500);
    const std::int64_t typed = child.type("\x03");
    Report r;
    ASSERT_TRUE(child.awaitReport(r));
    EXPECT_EQ(r.result, 1);
    EXPECT_LT(r.ended - typed, 500 * ms);
    EXPECT_EQ(r.extra, 1);   // the break was noted, the mode restored
    EXPECT_EQ(r.pending, 0); // Ctrl+C is the signal, not a byte
}

TEST(PosixTerminal, SigintEndsAPauseWithoutALimit) {
    PtyChild child([](int out) { timedWait(out, std::nullopt); });
    ASSERT_TRUE(child.awaitReady());
    ASSERT_TRUE(child.awaitReady());
    sleepMs(300);
    const std::int64_t sent = nowNs();
    kill(child.pid(), SIGINT);
    Report r;
    ASSERT_TRUE(child.awaitReport(r));
    EXPECT_EQ(r.result, 1);
    EXPECT_LT(r.ended - sent, 500 * ms);
    EXPECT_EQ(r.extra, 1);
}

TEST(PosixTerminal, WithNoTerminalAPauseRunsItsTimeAndSigintStillEndsIt) {
    {
        PtyChild child([](int out) { timedWait(out, 18); }, false);
        ASSERT_TRUE(child.awaitReady());
        ASSERT_TRUE(child.awaitReady());
        Report r;
        ASSERT_TRUE(child.awaitReport(r));
        EXPECT_EQ(r.result, 0);
        EXPECT_GE(r.ended - r.began, 985 * ms);
        EXPECT_LT(r.ended - r.began, 3000 * ms);
    }
    PtyChild child([](int out) { timedWait(out, 55); }, false);
    ASSERT_TRUE(child.awaitReady());
    ASSERT_TRUE(child.awaitReady());
    sleepMs(300);
    kill(child.pid(), SIGINT);
    Report r;
    ASSERT_TRUE(child.awaitReport(r));
    EXPECT_EQ(r.result, 1);
    EXPECT_LT(r.ended - r.began, 2500 * ms);
    EXPECT_EQ(r.extra % 10, 1);
}

TEST(PosixTerminal, TheCursorQueryReadsTheTerminalsAnswer) {
    PtyChild child([](int out) {
        std::string error;
        auto m = PosixMachine::create(error);
        if (!m) _exit(90);
        m->takeKeyboard();
        PtyChild::signal(out);
        Report r;
        const auto first = m->queryCursor();  // answered
        const auto second = m->queryCursor(); // not answered
        r.result = first ? first->row * 100 + first->column : 0;
        r.extra = second ? 1 : 0;
        r.pending = pendingOn(0);
        m->releaseKeyboard();
        PtyChild::send(out, r);
    });
    ASSERT_TRUE(child.awaitReady());
    std::string asked;
    const std::int64_t until = nowNs() + 5000 * ms;
    while (asked.find("\x1b[6n") == std::string::npos && nowNs() < until)
        asked += child.screen(20);
    child.type("\x1b[12;34R");
    Report r;
    ASSERT_TRUE(child.awaitReport(r));
    EXPECT_EQ(r.result, 1234);
    EXPECT_EQ(r.extra, 0);
    EXPECT_EQ(r.pending, 0);
}

TEST(PosixTerminal, OutputAndConsoleTests) {
    PtyChild child([](int out) {
        std::string error;
        auto m = PosixMachine::create(error);
        if (!m) _exit(90);
        Report r;
        r.result = (m->stdinIsConsole() ? 1 : 0) + (m->stdoutIsConsole() ? 2 : 0);
        m->writeOutput("hello\r\n");
        PtyChild::send(out, r);
    });
    Report r;
    ASSERT_TRUE(child.awaitReport(r));
    EXPECT_EQ(r.result, 3);
    EXPECT_NE(child.screen(100).find("hello"), std::string::npos);
}

} // namespace
