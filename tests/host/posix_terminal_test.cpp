// The keyboard, the break key and the cursor query of the POSIX machine,
// on a real pseudo-terminal: each test runs the machine in a child whose
// controlling terminal is the pty, and plays the user at the master side.
// Bounds are generous: these machines can be loaded.
#include "host/posix_machine.h"

#include "posix_support.h"

#include <optional>
#include <ostream>
#include <string>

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

// One timed wait on the terminal: what is typed ahead, what the user then
// does, and what the child finds. Times are in milliseconds; a check
// without a value is not made.
struct PauseCase {
    const char* name;
    std::optional<std::uint32_t> ticks; // the wait's limit
    std::string typedAhead;             // typed before the wait begins
    enum class Act { nothing, type, sigint } act;
    int after;                     // ms into the wait when the user acts
    std::string key;               // what is typed then
    int result;                    // 1: the wait ended early
    std::optional<int> endsWithin; // of the act
    std::optional<int> atLeast;    // the wait's length
    std::optional<int> below;
    std::optional<int> pending; // bytes left on the terminal
    std::optional<int> extra;   // the break noted (1), the mode restored, none left over
    bool keyNotEchoed = false;
};

void PrintTo(const PauseCase& c, std::ostream* out) {
    *out << c.name;
}

using Act = PauseCase::Act;

const PauseCase pauseCases[] = {
    // 55 ticks: 3.02 s; the key is still there for the shell, typed
    // without echo; no break, the mode restored.
    {"AKeyEndsAPauseAtOnceAndStaysUnread", 55, "", Act::type, 1000, "k", 1, 500, 900, 2500, 1, 0,
     true},
    // 18 ticks: 0.99 s.
    {"WithoutAKeyAPauseRunsItsFullTime",
     18,
     "",
     Act::nothing,
     0,
     "",
     0,
     {},
     985,
     3000,
     {},
     {},
     false},
    {"KeysTypedBeforeThePauseDoNotShortenIt",
     18,
     "ab",
     Act::nothing,
     0,
     "",
     0,
     {},
     985,
     {},
     2,
     {},
     false},
    {"AKeyAfterThoseTypedAheadEndsThePause",
     55,
     "a",
     Act::type,
     500,
     "b",
     1,
     500,
     {},
     2500,
     2,
     {},
     false},
    // Ctrl+C is the signal, not a byte; the break was noted, the mode
    // restored.
    {"CtrlCOnTheTerminalEndsThePauseAsABreak",
     55,
     "",
     Act::type,
     500,
     "\x03",
     1,
     500,
     {},
     {},
     0,
     1,
     false},
    {"SigintEndsAPauseWithoutALimit",
     std::nullopt,
     "",
     Act::sigint,
     300,
     "",
     1,
     500,
     {},
     {},
     {},
     1,
     false},
};

class PosixTerminalPause : public ::testing::TestWithParam<PauseCase> {};

TEST_P(PosixTerminalPause, EndsAsTheUserMakesIt) {
    const PauseCase& c = GetParam();
    const std::uint32_t typedAhead = static_cast<std::uint32_t>(c.typedAhead.size());
    const std::optional<std::uint32_t> ticks = c.ticks;
    PtyChild child(
        [ticks, typedAhead](int out) { timedWait(out, ticks, static_cast<int>(typedAhead)); });
    ASSERT_TRUE(child.awaitReady());
    if (!c.typedAhead.empty()) child.type(c.typedAhead);
    ASSERT_TRUE(child.awaitReady());
    std::int64_t actedAt = 0;
    if (c.act != Act::nothing) {
        sleepMs(c.after);
        if (c.act == Act::type) {
            actedAt = child.type(c.key);
        } else {
            actedAt = nowNs();
            kill(child.pid(), SIGINT);
        }
    }
    Report r;
    ASSERT_TRUE(child.awaitReport(r));
    EXPECT_EQ(r.result, c.result);
    if (c.endsWithin) {
        EXPECT_LT(r.ended - actedAt, *c.endsWithin * ms);
    }
    if (c.atLeast) {
        EXPECT_GE(r.ended - r.began, *c.atLeast * ms);
    }
    if (c.below) {
        EXPECT_LT(r.ended - r.began, *c.below * ms);
    }
    if (c.pending) {
        EXPECT_EQ(r.pending, *c.pending);
    }
    if (c.extra) {
        EXPECT_EQ(r.extra, *c.extra);
    }
    if (c.keyNotEchoed) {
        EXPECT_EQ(child.screen(50).find(c.key), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Pauses, PosixTerminalPause, ::testing::ValuesIn(pauseCases),
                         [](const ::testing::TestParamInfo<PauseCase>& info) {
                             return std::string(info.param.name);
                         });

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
