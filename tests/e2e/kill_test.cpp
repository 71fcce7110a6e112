// A real dispatch killed with SIGKILL, tolvane and its interpreter (and the
// fax line) together, at random moments, round after round, then run again
// until the queue is empty: no fax may be lost, none may be logged as sent
// unless the fax line took it whole, and none that went may be sent twice
// or kept as a failed fax: the fax line remembers what it delivered, so a
// rerun asking for a fax that went before the kill is answered from that.
#include "real_station.h"
#include "station_checks.h"

#include <signal.h>

#include <cerrno>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <thread>

namespace tolvane::e2e {
namespace {

// Rounds of each seed; the seeds' stations run side by side, 80 rounds in all.
constexpr int rounds = 20;
constexpr int faxesPerRound = 3;
constexpr unsigned seeds[] = {20261224, 20270104, 7, 1999};

using Clock = std::chrono::steady_clock;

const std::string wakeUp = "Time to wake up and goto work";
const std::string nothingToSend = "NOTHING TO SEND";

class KilledDispatch : public RealStation, public ::testing::WithParamInterface<unsigned> {
  protected:
    KilledDispatch() {
        configure("00:00:00", "N"); // past the hold time, no record: the queue goes out
        // Every fourth attempt fails and is retried, so the kills also find
        // the retry's copies on their way.
        std::string outcomes = "0";
        for (int i = 1; i < 200; ++i)
            outcomes += i % 4 == 3 ? ",2" : ",0";
        extraEnvironment = {"BGFAX_OUTCOMES=" + outcomes};
    }

    // New faxes in the queue, each with bytes of its own.
    void queueBatch(int batch) {
        for (int i = 1; i <= faxesPerRound; ++i) {
            const std::string name = "Q" + std::to_string(batch) + "N" + std::to_string(i);
            faxes[name] = "queued fax " + name + " " + std::string(6000 * i, '*') + "\r\n";
            write("FAX/" + name + ".REC", faxes[name]);
        }
    }

    // Kill the run's whole process group and wait until none of it is left.
    static void killAll(test::RedirectedRun& run) {
        const int group = run.pid();
        run.stop();
        for (int i = 0; i < 200 && (kill(-group, 0) == 0 || errno != ESRCH); ++i)
            std::this_thread::sleep_for(10ms);
    }

    // Fax name -> how many times the fax line took it whole.
    std::map<std::string, int> delivered() const { return deliveredCopies(root / "FAX", faxes); }
    // The first group of each match in the log -> its second group (or "").
    std::map<std::string, std::string> logged(const std::string& pattern) const {
        std::map<std::string, std::string> names;
        const std::string log = read("STATION/TOLVANE.LOG");
        const std::regex line(pattern);
        for (auto it = std::sregex_iterator(log.begin(), log.end(), line);
             it != std::sregex_iterator(); ++it)
            names[(*it)[1]] = it->size() > 2 ? (*it)[2].str() : "";
        return names;
    }
    // The failed-fax marks left in the fax folder (NAME.BAD, NAME.B01 ...).
    std::map<std::string, std::string> marks() const {
        std::map<std::string, std::string> all;
        for (const auto& entry : fs::directory_iterator(root / "FAX")) {
            const std::string name = entry.path().filename().string();
            if (std::regex_match(name, std::regex("[A-Z0-9]+\\.B(AD|[0-9][0-9])")))
                all[name] = read("FAX/" + name);
        }
        return all;
    }
    int queued() const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(root / "FAX"))
            n += entry.path().extension() == ".REC";
        return n;
    }

    std::map<std::string, std::string> faxes; // every fax queued, by name
};

TEST_P(KilledDispatch, LosesNoFaxSendsNoneTwiceAndLogsNoneAsSentUnsent) {
    // One whole run first, to see how long its sending takes.
    queueBatch(0);
    Clock::time_point wokeUp, firstSend, drained;
    {
        test::RedirectedRun run(tolvane());
        ASSERT_TRUE(run.waitFor(wakeUp, 30s)) << run.output();
        wokeUp = Clock::now();
        ASSERT_TRUE(run.waitFor("BGFAX /SEND", 30s)) << run.output();
        firstSend = Clock::now();
        ASSERT_TRUE(run.waitFor(nothingToSend, 30s)) << run.output();
        drained = Clock::now();
        ASSERT_EQ(run.wait(30s), std::optional<int>(3)) << run.output();
    }
    const auto lead = std::chrono::duration_cast<std::chrono::milliseconds>(firstSend - wokeUp);
    const auto window = std::chrono::duration_cast<std::chrono::milliseconds>(drained - firstSend);

    // Each round queues more faxes and kills the run somewhere between
    // just before its first sending and the end of its last.
    std::mt19937 random(GetParam());
    std::uniform_int_distribution<long> moment(-50, window.count() + 20);
    int killed = 0;
    for (int round = 1; round <= rounds; ++round) {
        queueBatch(round);
        test::RedirectedRun run(tolvane());
        ASSERT_TRUE(run.waitFor(wakeUp, 30s)) << run.output();
        std::this_thread::sleep_for(
            std::max(0ms, lead + std::chrono::milliseconds(moment(random))));
        if (run.output().find(nothingToSend) == std::string::npos) ++killed;
        killAll(run);
    }

    // Runs with nobody in the way finish the work.
    for (int i = 0; i < 3 && queued() > 0; ++i) {
        const RedirectedResult r = runTolvane(120s);
        ASSERT_TRUE(r.exitCode == 3 || r.exitCode == 4) << r.exitCode << "\n" << r.output;
    }
    EXPECT_EQ(queued(), 0);

    const auto sent = delivered();
    const auto kept = logged("FAX ([A-Z0-9]+)\\.REC FAILED, KEPT AS ([A-Z0-9]+\\.B[A-Z0-9]{2})");
    const auto logSent = logged("FAX ([A-Z0-9]+)\\.REC SENT TO ");
    int lost = 0;
    int duplicates = 0;
    for (const auto& [name, bytes] : faxes) {
        const bool isKept = kept.count(name) && read("FAX/" + kept.at(name)) == bytes;
        if (!sent.count(name) && !isKept) {
            ++lost;
            ADD_FAILURE() << name << " is lost";
        }
        if (sent.count(name)) {
            duplicates += sent.at(name) - 1;
            EXPECT_TRUE(logSent.count(name)) << name << " went out and has no line in the log";
        }
    }
    for (const auto& [name, mark] : logSent)
        EXPECT_TRUE(sent.count(name)) << name << " is logged as sent but never went out";
    // A mark holds a fax that was not sent, and no other.
    for (const auto& [mark, bytes] : marks())
        for (const auto& [name, fax] : faxes)
            if (bytes == fax) {
                EXPECT_FALSE(sent.count(name)) << mark << " holds " << name << ", which went out";
            }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(duplicates, 0);
    RecordProperty("duplicates", duplicates);
    std::cout << "[ killed   ] seed " << GetParam() << ": " << faxes.size() << " faxes, " << killed
              << " of " << rounds << " runs killed while sending, " << lost << " lost, "
              << duplicates << " sent twice\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, KilledDispatch, ::testing::ValuesIn(seeds),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

} // namespace
} // namespace tolvane::e2e
