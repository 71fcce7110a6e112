// Runs of the built program at the same time: on one station they take
// turns (a lock in the fax folder), and any number of them, of one station
// or of two, append to one log without a line lost or torn.
#include "real_station.h"
#include "station_checks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

namespace tolvane::e2e {
namespace {

const std::string listed = "JUNKFAX INC";
const std::string unlisted = "+1 555 0199";
const std::string nothingToSend = "NOTHING TO SEND";

// Runs in terminals of their own. A key is typed into each every few
// milliseconds, so that no pause waits out its time.
class Crowd {
  public:
    TerminalRun& start(const Launch& launch) {
        runs_.push_back(std::make_unique<TerminalRun>(launch));
        return *runs_.back();
    }
    // Round after round, a key into every run still going and its output
    // read, until every run has ended (true), the condition holds (true) or
    // the time is up (false).
    bool drive(std::chrono::milliseconds limit, const std::function<bool()>& until = {}) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            bool going = false;
            for (auto& run : runs_) {
                if (run->ended()) continue;
                going = true;
                try {
                    run->type("k");
                } catch (const std::exception&) {
                    // it has just ended; the next read tells
                }
                run->watch(2ms);
            }
            if (!going || (until && until())) return true;
        }
        return false;
    }
    // The exit codes, in the order the runs were started (-1: still going).
    std::vector<int> exitCodes() {
        std::vector<int> codes;
        for (auto& run : runs_)
            codes.push_back(run->wait(1s).value_or(-1));
        return codes;
    }
    TerminalRun& operator[](std::size_t i) { return *runs_[i]; }

  private:
    std::vector<std::unique_ptr<TerminalRun>> runs_;
};

// The time the process has spent on a processor so far, in nanoseconds.
long long cpuNanoseconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    stat >> ns;
    return ns;
}

class StationLock : public RealStation {
  protected:
    std::string queueName(int i) const {
        std::ostringstream name;
        name << "Q" << (i < 10 ? "0" : "") << i << ".REC";
        return name.str();
    }
    void queue(int count) {
        for (int i = 1; i <= count; ++i)
            write("FAX/" + queueName(i), "QUEUED " + std::to_string(i) + "\r\n");
    }
    int queued(const std::string& folder = "FAX") const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(root / folder))
            n += entry.path().extension() == ".REC";
        return n;
    }
    std::vector<Sending> sendings(const std::string& folder = "FAX") const {
        return sendingsIn(read(folder + "/BGFAX.TRN"));
    }
    // Each file sent once, successfully: the files in order of sending.
    std::vector<std::string> sentOnce(const std::string& folder = "FAX") const {
        std::vector<std::string> files;
        for (const Sending& s : sendings(folder)) {
            EXPECT_EQ(s.result, "0") << s.file;
            files.push_back(s.file);
        }
        std::vector<std::string> sorted = files;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
            << "a fax was sent twice";
        return sorted;
    }
    // The log as whole lines: every byte in a CR LF ended line.
    std::vector<std::string> wholeLines(const std::string& relative) const {
        const std::string log = read(relative);
        EXPECT_TRUE(log.empty() || (log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0))
            << "the log ends in a cut line: " << log;
        return linesOf(log);
    }
    // The test itself holds the station lock, as another run would.
    int holdLock() const {
        const int fd =
            ::open((root / "FAX/TOLVANE.LCK").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
    }
    bool lockIsFree() const {
        const int fd = ::open((root / "FAX/TOLVANE.LCK").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }
    // Wait (a few seconds at most) until the run waits for the lock.
    static bool becomesAWaiter(int pid) {
        for (int i = 0; i < 100; ++i) {
            if (waitsForALock(pid)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
};

// A run waits for the lock asleep; Ctrl+C ends the wait as a break and
// the run does nothing; a run started next, once the holder lets go, does
// the work.
TEST_F(StationLock, ARunWaitsAsleepForTheLockAndABreakEndsTheWait) {
    queue(1);
    const int held = holdLock();
    {
        RedirectedRun waiting(tolvane());
        ASSERT_TRUE(becomesAWaiter(waiting.pid())) << waiting.output();
        const long long before = cpuNanoseconds(waiting.pid());
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(cpuNanoseconds(waiting.pid()), before) << "the wait uses no processor";
        EXPECT_EQ(waiting.output(), "");
        waiting.signal(SIGINT);
        EXPECT_EQ(waiting.wait(10s), 0);
        EXPECT_EQ(waiting.output(), "*Break*");
        EXPECT_EQ(queued(), 1);
        EXPECT_TRUE(sendings().empty());
    }
    Crowd crowd;
    TerminalRun& next = crowd.start(tolvane());
    ASSERT_TRUE(becomesAWaiter(next.pid()));
    ::close(held);
    ASSERT_TRUE(crowd.drive(60s));
    EXPECT_EQ(crowd.exitCodes(), std::vector<int>{3}) << next.output();
    EXPECT_NE(next.output().find(nothingToSend), std::string::npos) << next.output();
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(sentOnce(), std::vector<std::string>{"Q01.REC"});
    EXPECT_TRUE(exists("FAX/TOLVANE.LCK")) << "the lock file stays";
}

// However a run ends, killed included, its lock goes with it.
TEST_F(StationLock, AKilledRunLeavesNoLockBehind) {
    queue(1);
    RedirectedRun run(tolvane());
    ASSERT_TRUE(run.waitFor("Time to wake up", 20s)) << run.output();
    EXPECT_FALSE(lockIsFree());
    run.signal(SIGKILL);
    EXPECT_EQ(run.wait(10s), 128 + SIGKILL);
    EXPECT_TRUE(lockIsFree());
}

// Two dispatching runs started together over a queue of twenty: one sends
// the queue, the other then finds it empty; no fax is sent twice or lost.
TEST_F(StationLock, TwoDispatchRunsStartedTogetherSendEachFaxOnce) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove(root / "FAX/BGFAX.TRN");
        fs::remove(root / "STATION/TOLVANE.LOG");
        queue(20);
        Crowd crowd;
        crowd.start(tolvane());
        crowd.start(tolvane());
        ASSERT_TRUE(crowd.drive(60s));
        EXPECT_EQ(crowd.exitCodes(), (std::vector<int>{3, 3}));
        EXPECT_EQ(queued(), 0);
        std::vector<std::string> all;
        for (int i = 1; i <= 20; ++i)
            all.push_back(queueName(i));
        EXPECT_EQ(sentOnce(), all);
        const auto lines = wholeLines("STATION/TOLVANE.LOG");
        ASSERT_EQ(lines.size(), 20u);
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(matches(lines[i], dispatchedLine(all[i]))) << lines[i];
        // One of them sent nothing at all.
        const bool firstSent = crowd[0].output().find("BGFAX /SEND") != std::string::npos;
        const bool secondSent = crowd[1].output().find("BGFAX /SEND") != std::string::npos;
        EXPECT_NE(firstSent, secondSent);
        if (HasFailure()) return;
    }
}

// A fax arrives while the queue goes out: its run waits for the dispatch
// to end, then screens it; both runs' lines are whole, in that order.
TEST_F(StationLock, AFaxScreenedWhileADispatchRunsWaitsItsTurn) {
    queue(5);
    Crowd crowd;
    TerminalRun& dispatch = crowd.start(tolvane());
    ASSERT_TRUE(crowd.drive(
        30s, [&] { return dispatch.output().find("BGFAX /SEND") != std::string::npos; }));
    // Without keys the dispatch now stays in its pauses, the lock held.
    receive("FAX0001.FAX", listed);
    TerminalRun& screening = crowd.start(tolvane());
    ASSERT_TRUE(becomesAWaiter(screening.pid()));
    ASSERT_TRUE(crowd.drive(60s));
    EXPECT_EQ(crowd.exitCodes(), (std::vector<int>{3, 2}));
    EXPECT_EQ(sentOnce().size(), 5u);
    EXPECT_FALSE(exists("FAX/NEWFAX.DAT"));
    const auto lines = wholeLines("STATION/TOLVANE.LOG");
    ASSERT_EQ(lines.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(matches(lines[i], dispatchedLine(queueName(i + 1)))) << lines[i];
    EXPECT_TRUE(matches(lines[5], receivedLine("FAX0001.FAX", listed, " was not forwarded")))
        << lines[5];
}

// Twenty runs at once, ten for each of two stations that share one log:
// each holds its own new fax and sends it at once. Every one of the forty
// lines is in the log, whole.
TEST_F(StationLock, TwentyRunsOfTwoStationsAppendToOneLog) {
    fs::create_directories(root / "LOG");
    std::vector<Launch> launches;
    for (int i = 1; i <= 20; ++i) {
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        const std::string run = "RUN" + n;
        const std::string station = i % 2 ? "FAXA" : "FAXB";
        fs::create_directories(root / run);
        fs::create_directories(root / station);
        write(run + "/" + input::configFileName,
              StationConfig()
                  .set(ConfigValue::faxRecord, "C:\\" + run + "\\NEWFAX.DAT")
                  .set(ConfigValue::activityLog, "C:\\LOG\\TOLVANE.LOG")
                  .set(ConfigValue::faxFolder, "C:\\" + station)
                  .set(ConfigValue::holdMode, "Y")
                  .text());
        const auto received = runRedirected(
            launch(built("bgfax"),
                   {"/RECEIVE", "FAX00" + n + ".FAX", unlisted, "C:\\" + run + "\\NEWFAX.DAT"},
                   station),
            10s);
        ASSERT_EQ(received.exitCode, 0) << received.output << received.errors;
        launches.push_back(launch(built("tolvane"), {}, run));
    }
    Crowd crowd;
    for (const Launch& l : launches)
        crowd.start(l);
    ASSERT_TRUE(crowd.drive(120s));
    EXPECT_EQ(crowd.exitCodes(), std::vector<int>(20, 3));

    std::map<std::string, int> held, sent;
    const std::regex heldLine("FAX (FAX00[0-9]{2})\\.FAX HELD UNTIL 00:00:00");
    const std::regex sentLine("FAX (FAX00[0-9]{2})\\.REC SENT TO 5551234 AT " + timePattern +
                              " On " + datePattern);
    const auto lines = wholeLines("LOG/TOLVANE.LOG");
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, heldLine)) {
            ++held[m[1]];
        } else if (std::regex_match(line, m, sentLine)) {
            EXPECT_EQ(held[m[1]], 1) << "held before it is sent: " << line;
            ++sent[m[1]];
        } else {
            ADD_FAILURE() << "not a line of the log: " << line;
        }
    }
    EXPECT_EQ(lines.size(), 40u);
    EXPECT_EQ(held.size(), 20u);
    EXPECT_EQ(sent.size(), 20u);
    for (const auto& [fax, count] : held)
        EXPECT_EQ(count, 1) << fax;
    for (const auto& [fax, count] : sent)
        EXPECT_EQ(count, 1) << fax;
    EXPECT_EQ(sentOnce("FAXA").size() + sentOnce("FAXB").size(), 20u);
}

} // namespace
} // namespace tolvane::e2e
