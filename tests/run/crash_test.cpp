// Whole runs cut short by a power cut after every possible number of machine
// calls, then run again from what the disk holds. The scripts run through
// the real interpreter and fax line, whose attempts end as each case says.
// No received fax may be lost, none may be logged as sent unless the fax
// line took it whole, and nothing left half-done may trip a later run.
#include "station.h"

#include <cstdint>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace tolvane::run::test {
namespace {

constexpr const char* newFax = "FAX0009.FAX";
constexpr int maxRuns = 4; // the cut run and its reruns

// What NAME.BAT's copy does the first time it runs.
enum class CopyFault { none, fails, cutShort };

// One path a run can take, and the station that leads there.
struct Path {
    const char* name;
    const char* sender; // of the new fax; nullptr: no fax record
    const char* holdMode;
    int hour;   // the clock at the cut run
    int queued; // FAX0001.REC ... already in the hold queue
    bool oldMark;
    bool screened; // the new fax's sender is on the sender list
    CopyFault copy = CopyFault::none;
};

// The fax line's attempts, in order (the last one repeats).
struct Line {
    const char* name;
    const char* outcomes;
};

void PrintTo(const Path& path, std::ostream* out) {
    *out << path.name;
}
void PrintTo(const Line& line, std::ostream* out) {
    *out << line.name;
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

    Rig(const Path& path, const Line& line) : path_(path) {
        Settings s;
        s.holdMode = path.holdMode;
        configure(s); // holds until 18:00:00
        setTime(path.hour, 0, 0);
        if (path.sender) receive(newFax, path.sender);
        for (int i = 1; i <= path.queued; ++i)
            machine.writeFile(inFax(queuedName(i)), "queued fax " + std::to_string(i));
        if (path.oldMark) queue("FAX0000.BAD");
        realLine(line.outcomes);
        machine.setProgramHandler([this](host::MemoryMachine& m, std::string_view program,
                                         const std::vector<std::string>& args) {
            if (program == faxLine) return bgfax::runBgfax(m, args);
            noteScript(m, args);
            if (args.size() == 2 && args[1] == "NAME.BAT" && !copied_) {
                copied_ = true;
                if (path_.copy != CopyFault::none) return faultyCopy(m);
            }
            return command::runInterpreter(m, args, [] { return std::nullopt; });
        });
    }

    static std::string queuedName(int i) { return "FAX000" + std::to_string(i) + ".REC"; }

    // Every fax on the station by base name ("FAX0001"), with its bytes.
    std::map<std::string, std::string> faxes() const {
        std::map<std::string, std::string> all;
        if (path_.sender) all[base(newFax)] = "fax from " + std::string(path_.sender);
        for (int i = 1; i <= path_.queued; ++i)
            all[base(queuedName(i))] = "queued fax " + std::to_string(i);
        return all;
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
            if (code < 2 || code > 4) return code;
        }
        return 0;
    }

    bool allowedEnd(int code) const {
        if (code >= 2 && code <= 4) return true;
        if (code != 1) return false;
        // With nothing to do before the hold time the run ends through the
        // failure path: right only when the record is gone. A queue copy
        // that failed leaves the record for the next run.
        const bool nothingToDo = path_.hour < 18 && !exists(recordPath) &&
                                 screen().find("File Not Found ERROR") != std::string::npos;
        const bool copyFailed = path_.copy != CopyFault::none && exists(recordPath) &&
                                screen().find("Disk Full") != std::string::npos;
        return nothingToDo || copyFailed;
    }

    int queueLength() const {
        int n = 0;
        for (const auto& name : machine.listDirectory(faxDir))
            if (name.ends_with(".REC")) ++n;
        return n;
    }

    // Fax base name -> how many times the fax line took it whole.
    std::map<std::string, int> delivered() const {
        std::map<std::string, int> count;
        const auto all = faxes();
        for (const auto& name : machine.listDirectory(lineHome)) {
            if (!name.ends_with(".SNT")) continue;
            const std::string sent = file(std::string(lineHome) + "\\" + name);
            for (const auto& [fax, bytes] : all)
                if (sent == bytes) ++count[fax];
        }
        return count;
    }
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        const std::string all = exists(logPath) ? log() : "";
        for (std::size_t at = 0; at < all.size();) {
            std::size_t end = all.find("\r\n", at);
            if (end == std::string::npos) end = all.size();
            lines.push_back(all.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }
    // Base names the log says were sent: a forwarded fax or a queued one.
    std::set<std::string> loggedSent() const {
        std::set<std::string> sent;
        for (const auto& line : logLines()) {
            if (line.starts_with("Fax file ") && line.ends_with(" was forwarded "))
                sent.insert(base(line.substr(9)));
            if (line.starts_with("FAX ") && line.find(" SENT TO ") != std::string::npos)
                sent.insert(base(line.substr(4)));
        }
        return sent;
    }
    bool loggedWith(const std::string& head, const std::string& text) const {
        for (const auto& line : logLines())
            if (line.starts_with(head) && line.find(text) != std::string::npos) return true;
        return false;
    }

    // What became of one fax, or "lost".
    std::string fate(const std::string& fax, const std::string& bytes) const {
        if (delivered().count(fax)) return "delivered";
        if (loggedWith("Fax file " + fax + ".", " was not forwarded") ||
            loggedWith("Fax file " + fax + ".", " was NOT forwarded, sending failed"))
            return "not forwarded";
        if (exists(inFax(fax + ".REC")) || (fax == base(newFax) && exists(recordPath)))
            return "waiting";
        if (file(inFax(fax + ".BAD")) == bytes &&
            loggedWith("FAX " + fax + ".REC FAILED, KEPT AS " + fax + ".BAD", ""))
            return "kept";
        return "lost";
    }

    std::uint64_t calls = 0;
    int cuts = 0;

  private:
    void TestBody() override {}

    // NAME.BAT's copy the faulty way: nothing copied, or the interpreter
    // stopped halfway through the copy.
    int faultyCopy(host::MemoryMachine& m) {
        if (path_.copy == CopyFault::fails) return 0;
        const std::string bytes = "fax from " + std::string(path_.sender);
        m.writeFile(inFax(base(newFax) + ".REC"), bytes.substr(0, bytes.size() / 2));
        return 128 + 9;
    }

    Path path_;
    bool copied_ = false;
};

class Crash : public ::testing::TestWithParam<std::tuple<Path, Line>> {};

TEST_P(Crash, NoFaxIsLostNoneLoggedAsSentUnsentAndTheNextRunsFinishTheWork) {
    const auto& [path, line] = GetParam();
    Rig clean(path, line);
    const int cleanCode = clean.cleanRun();
    ASSERT_TRUE(clean.allowedEnd(cleanCode)) << "clean run ends with " << cleanCode;

    int duplicates = 0;
    std::set<std::uint64_t> duplicatePoints;
    std::set<std::uint64_t> stalePoints; // a script still on the disk at the end
    for (std::uint64_t k = 0; k <= clean.calls; ++k) {
        SCOPED_TRACE("power cut after " + std::to_string(k) + " of " + std::to_string(clean.calls) +
                     " calls");
        Rig rig(path, line);
        const int code = rig.runCutAfter(k);
        ASSERT_NE(code, 0) << "no run ended within " << maxRuns << " runs";
        EXPECT_TRUE(rig.allowedEnd(code)) << "the rerun ended with " << code << ":\n"
                                          << rig.screen();
        EXPECT_EQ(rig.cuts, k < clean.calls ? 1 : 0);
        const auto checkFates = [&rig](const char* when) {
            for (const auto& [fax, bytes] : rig.faxes())
                EXPECT_NE(rig.fate(fax, bytes), "lost") << fax << " " << when;
            const auto delivered = rig.delivered();
            for (const auto& fax : rig.loggedSent())
                EXPECT_TRUE(delivered.count(fax)) << fax << " logged as sent " << when;
        };
        checkFates("after the cut");

        // Whatever the cut left behind, later runs past the hold time finish
        // the work.
        const int failed = rig.drain();
        EXPECT_EQ(failed, 0) << "a later run failed:\n" << rig.screen();
        EXPECT_FALSE(rig.exists(recordPath));
        EXPECT_EQ(rig.queueLength(), 0);
        checkFates("at the end");
        if (path.screened) {
            EXPECT_EQ(rig.fate(base(newFax), ""), "not forwarded");
        }

        // Sending twice is allowed after a cut; count it.
        for (const auto& [fax, n] : rig.delivered()) {
            if (n > 1) {
                duplicates += n - 1;
                duplicatePoints.insert(k);
            }
        }
        if (rig.exists(inFax("SEND.BAT")) || rig.exists(inFax("NAME.BAT"))) stalePoints.insert(k);
        if (HasFatalFailure()) return;
    }
    std::cout << "[ crash    ] " << path.name << "/" << line.name << ": " << clean.calls + 1
              << " cut points, " << duplicates << " duplicate sendings at "
              << duplicatePoints.size() << " of them; at " << stalePoints.size()
              << " a script stays behind\n";
}

const Path paths[] = {
    {"ListedSender", "JUNKFAX INC", "N", 10, 0, false, true},
    {"ForwardedAtOnce", "+1 555 0142", "N", 10, 0, false, false},
    {"HeldBeforeTheHoldTime", "+1 555 0142", "Y", 10, 0, false, false},
    {"HeldPastTheHoldTime", "+1 555 0142", "Y", 18, 1, false, false},
    {"HeldWithACopyThatFails", "+1 555 0142", "Y", 10, 0, false, false, CopyFault::fails},
    {"HeldWithACopyCutShort", "+1 555 0142", "Y", 18, 1, false, false, CopyFault::cutShort},
    {"OneQueued", nullptr, "N", 18, 1, true, false},
    {"TwoQueued", nullptr, "N", 18, 2, true, false},
    {"ThreeQueued", nullptr, "N", 18, 3, true, false},
};

const Line lines[] = {
    {"Sent", "0"},
    {"RetriedThenSent", "2,0"},
    {"FailsTwice", "1,4"},
    {"Fatal", "5"},
};

INSTANTIATE_TEST_SUITE_P(Crash, Crash,
                         ::testing::Combine(::testing::ValuesIn(paths), ::testing::ValuesIn(lines)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
} // namespace tolvane::run::test
