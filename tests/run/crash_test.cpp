// Whole runs cut short by a power cut after every possible number of machine
// calls, then run again from what the disk holds: no received fax may be
// lost, and nothing left half-done may trip a later run.
#include "station.h"

#include <cstdint>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tolvane::run::test {
namespace {

constexpr const char* newFax = "FAX0009.FAX";
constexpr int maxRuns = 4; // the cut run and its reruns

// One path a run can take, and the station that leads there.
struct Path {
    const char* name;
    const char* sender; // of the new fax; nullptr: no fax record
    const char* holdMode;
    int hour;   // the clock at the cut run
    int queued; // FAX0001.REC ... already in the hold queue
    bool oldMark;
    bool screened; // the new fax's sender is on the sender list
};

void PrintTo(const Path& path, std::ostream* out) {
    *out << path.name;
}

std::string base(std::string_view name) {
    return std::string(name.substr(0, name.find('.')));
}
std::string inFax(std::string_view name) {
    return std::string(faxDir) + "\\" + std::string(name);
}

// A station set up for one path; several are made in one test.
class Rig : public Station {
  public:
    using Station::exists;
    using Station::screen;

    explicit Rig(const Path& path) : path_(path) {
        Settings s;
        s.holdMode = path.holdMode;
        configure(s); // holds until 18:00:00
        setTime(path.hour, 0, 0);
        if (path.sender) receive(newFax, path.sender);
        for (int i = 1; i <= path.queued; ++i)
            queue("FAX000" + std::to_string(i) + ".REC");
        if (path.oldMark) queue("FAX0000.BAD");
    }

    // Every fax on the station, by base name ("FAX0001").
    std::vector<std::string> faxes() const {
        std::vector<std::string> names;
        if (path_.sender) names.push_back(base(newFax));
        for (int i = 1; i <= path_.queued; ++i)
            names.push_back("FAX000" + std::to_string(i));
        return names;
    }

    int cleanRun() {
        const int code = run();
        calls = machine.callCount();
        return code;
    }

    // The cut run after k calls, then reruns until one ends. Gives the exit
    // code of the run that ended, or 0 when none did.
    int runCutAfter(std::uint64_t k) {
        machine.faults().powerCutAfter = k;
        for (int i = 0; i < maxRuns; ++i) {
            machine.clearOutput();
            try {
                const int code = run();
                machine.faults().powerCutAfter.reset(); // budget left: the cut never came
                return code;
            } catch (const host::PowerCut&) {
                ++cuts;
                machine.faults().powerCutAfter.reset();
                setTime(path_.hour, i + 1, 0); // the machine comes back a minute later
            }
        }
        return 0;
    }

    // Past the hold time, run until neither the record nor a queued fax is
    // left. Gives the exit code of a run that failed, or 0.
    int drain() {
        setTime(19, 0, 0);
        for (int i = 0; i < maxRuns && (exists(recordPath) || queueLength() > 0); ++i) {
            machine.clearOutput();
            const int code = run();
            if (code != 2 && code != 3) return code;
        }
        return 0;
    }

    bool allowedEnd(int code) const {
        if (code == 2 || code == 3) return true;
        // With nothing to do before the hold time the run ends through the
        // failure path: right only when the record is gone.
        return code == 1 && path_.hour < 18 && !exists(recordPath) &&
               screen().find("File Not Found ERROR") != std::string::npos;
    }

    int queueLength() const {
        int n = 0;
        for (const auto& name : machine.listDirectory(faxDir))
            if (name.size() > 4 && name.substr(name.size() - 4) == ".REC") ++n;
        return n;
    }

    // Fax base name -> how many times a SEND.BAT named it to BGFAX.
    std::map<std::string, int> sends() const {
        std::map<std::string, int> count;
        for (const auto& text : scriptTexts) {
            const std::size_t at = text.find("BGFAX /SEND ");
            if (at == std::string::npos) continue;
            const std::size_t from = at + 12;
            ++count[base(text.substr(from, text.find(' ', from) - from))];
        }
        return count;
    }
    int logLines(std::string_view text) const {
        const std::string all = log();
        int n = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }
    bool loggedNotForwarded(const std::string& fax) const {
        const std::string all = log();
        const std::string head = "Fax file " + fax + ".FAX received at ";
        for (std::size_t at = all.find(head); at != std::string::npos; at = all.find(head, at + 1))
            if (all.substr(at, all.find("\r\n", at) - at).ends_with(" was not forwarded"))
                return true;
        return false;
    }
    bool waiting(const std::string& fax) const {
        return exists(inFax(fax + ".REC")) || (fax == base(newFax) && exists(recordPath));
    }

    // What became of one fax, or "lost".
    std::string fate(const std::string& fax) const {
        if (sends().count(fax)) return "forwarded";
        if (loggedNotForwarded(fax)) return "not forwarded";
        if (waiting(fax)) return "waiting";
        return "lost";
    }

    std::uint64_t calls = 0;
    int cuts = 0;

  private:
    void TestBody() override {}
    Path path_;
};

class Crash : public ::testing::TestWithParam<Path> {};

TEST_P(Crash, NoFaxIsLostAndTheNextRunsFinishTheWork) {
    const Path& path = GetParam();
    Rig clean(path);
    const int cleanCode = clean.cleanRun();
    ASSERT_TRUE(cleanCode == 2 || cleanCode == 3) << "clean run ends with " << cleanCode;

    int duplicates = 0;
    std::set<std::uint64_t> unloggedPoints;
    std::set<std::uint64_t> duplicatePoints;
    std::set<std::uint64_t> stalePoints; // a script still on the disk at the end
    for (std::uint64_t k = 0; k <= clean.calls; ++k) {
        SCOPED_TRACE("power cut after " + std::to_string(k) + " of " + std::to_string(clean.calls) +
                     " calls");
        Rig rig(path);
        const int code = rig.runCutAfter(k);
        ASSERT_NE(code, 0) << "no run ended within " << maxRuns << " runs";
        EXPECT_TRUE(rig.allowedEnd(code)) << "the rerun ended with " << code << ":\n"
                                          << rig.screen();
        EXPECT_EQ(rig.cuts, k < clean.calls ? 1 : 0);
        for (const auto& fax : rig.faxes())
            EXPECT_NE(rig.fate(fax), "lost") << fax;

        // Sending twice is allowed; count it, and the faxes that went out
        // with no line in the log (dispatch lines do not name the queued fax,
        // so only the numbers can be compared).
        const auto sent = rig.sends();
        for (const auto& [fax, n] : sent) {
            if (n > 1) {
                duplicates += n - 1;
                duplicatePoints.insert(k);
            }
        }
        const int sendLines = rig.logLines(" was forwarded \r\n") + rig.logLines("SENT TO ");
        if (static_cast<int>(sent.size()) > sendLines) unloggedPoints.insert(k);

        // Whatever the cut left behind, later runs past the hold time finish
        // the work: every fax goes out or is logged as screened.
        const int failed = rig.drain();
        EXPECT_EQ(failed, 0) << "a later run failed:\n" << rig.screen();
        EXPECT_FALSE(rig.exists(recordPath));
        EXPECT_EQ(rig.queueLength(), 0);
        for (const auto& fax : rig.faxes()) {
            const bool isNew = fax == base(newFax);
            EXPECT_EQ(rig.fate(fax), isNew && path.screened ? "not forwarded" : "forwarded") << fax;
        }
        if (rig.exists(inFax("SEND.BAT")) || rig.exists(inFax("NAME.BAT"))) stalePoints.insert(k);
    }
    std::cout << "[ crash    ] " << path.name << ": " << clean.calls + 1 << " cut points, "
              << duplicates << " duplicate sends at " << duplicatePoints.size() << " of them; at "
              << unloggedPoints.size() << " a fax went out unlogged; at " << stalePoints.size()
              << " a script stays behind\n";
}

INSTANTIATE_TEST_SUITE_P(
    Crash, Crash,
    ::testing::Values(Path{"ListedSender", "JUNKFAX INC", "N", 10, 0, false, true},
                      Path{"ForwardedAtOnce", "+1 555 0142", "N", 10, 0, false, false},
                      Path{"HeldBeforeTheHoldTime", "+1 555 0142", "Y", 10, 0, false, false},
                      Path{"HeldPastTheHoldTime", "+1 555 0142", "Y", 18, 1, false, false},
                      Path{"OneQueued", nullptr, "N", 18, 1, true, false},
                      Path{"TwoQueued", nullptr, "N", 18, 2, true, false},
                      Path{"ThreeQueued", nullptr, "N", 18, 3, true, false}),
    [](const ::testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tolvane::run::test
