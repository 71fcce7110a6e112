// Whole runs cut short by a power cut after every possible number of machine
// calls, then run again from what the disk holds. The scripts run through
// the real interpreter and fax line, whose attempts end as each case says.
// Each cut is a kill (the disk keeps every write) and a power loss (the disk
// loses what was not synced, all of it or a random part). No received fax
// may be lost, none may be logged as sent unless the fax line took it whole,
// each one the line took has its line in the log and no failed-fax mark,
// and nothing left half-done may trip a later run.
#include "station.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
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
    const char* record = recordPath; // where the fax program leaves it
};

// The fax line's attempts, in order (the last one repeats).
struct Line {
    const char* name;
    const char* outcomes;
};

// What the cut does to the disk once the power is back.
struct Loss {
    const char* name;
    host::PowerLoss mode;
    std::uint32_t seed;
};

void PrintTo(const Path& path, std::ostream* out) {
    *out << path.name;
}
void PrintTo(const Line& line, std::ostream* out) {
    *out << line.name;
}
void PrintTo(const Loss& loss, std::ostream* out) {
    *out << loss.name;
}

std::string base(std::string_view name) {
    return std::string(name.substr(0, name.find('.')));
}
std::string inFax(std::string_view name) {
    return std::string(faxDir) + "\\" + std::string(name);
}

// Whether a name is one of the marks a fax that was not sent is kept as:
// NAME.BAD, or NAME.B01 to NAME.B99.
bool isMark(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = name.substr(dot + 1);
    if (extension == "BAD") return true;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return extension.size() == 3 && extension[0] == 'B' && digit(extension[1]) &&
           digit(extension[2]) && extension.substr(1) != "00";
}

// One thing the invariants found wrong on the station.
struct Finding {
    enum class Kind {
        lost,        // a received fax is nowhere
        misreported, // the log or a mark says what did not happen, or not what did
        unfinished,  // a run ended wrongly, or the work was left undone
    };
    Kind kind;
    std::string text;
};

std::string describe(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& finding : findings)
        text += "  " + finding.text + "\n";
    return text;
}

// A station set up for one path; several are made in one test.
class Rig : public Station {
  public:
    using Station::exists;
    using Station::file;
    using Station::screen;

    Rig(const Path& path, const Line& line, const Loss& loss, bool syncIgnored = false)
        : path_(path) {
        Settings s;
        s.holdMode = path.holdMode;
        s.recordPath = path.record;
        configure(s); // holds until 18:00:00
        setTime(path.hour, 0, 0);
        if (path.sender) receive(newFax, path.sender, path.record);
        for (int i = 1; i <= path.queued; ++i)
            machine.writeFile(inFax(queuedName(i)), "queued fax " + std::to_string(i));
        if (path.oldMark) queue("FAX0000.BAD");
        realLine(line.outcomes);
        machine.faults().powerLoss = loss.mode;
        machine.faults().powerLossSeed = loss.seed;
        machine.faults().syncIgnored = syncIgnored;
        // What the fax line sent went out on the phone line whatever this
        // disk loses: its transcript and copies are its record of that.
        machine.faults().sparedByPowerLoss.insert(lineHome);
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
                machine.restorePower();        // the disk loses what the cut takes
                setTime(path_.hour, i + 1, 0); // the machine comes back a minute later
            }
        }
        return 0;
    }

    // The run with a break request after k calls.
    // A break noted after the run's last poll dies with its process.
    int runBrokenAfter(std::uint64_t k) {
        machine.faults().breakAfter = k;
        const int code = run();
        machine.faults().breakAfter.reset();
        (void)machine.takeBreakRequest();
        return code;
    }
    // The next run, as the fax program or cron starts it.
    int rerun() {
        machine.clearOutput();
        return run();
    }

    // Past the hold time, run until neither the record nor a queued fax is
    // left. Gives the exit code of a run that failed, or 0.
    int drain() {
        setTime(19, 0, 0);
        for (int i = 0; i < maxRuns && (recordLeft() || queueLength() > 0); ++i) {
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
        const bool nothingToDo = path_.hour < 18 && !recordLeft() &&
                                 screen().find("File Not Found ERROR") != std::string::npos;
        const bool copyFailed = path_.copy != CopyFault::none && recordLeft() &&
                                screen().find("Disk Full") != std::string::npos;
        return nothingToDo || copyFailed;
    }

    bool recordLeft() const { return exists(path_.record); }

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
    // The log's lines. NUL bytes are no text: a sector lost at a power cut
    // leaves them where a line was to be, and the next line follows them.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::string all = exists(logPath) ? log() : "";
        std::erase(all, '\0');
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
    // The marks in the fax folder (NAME.BAD, NAME.B01 ...).
    std::vector<std::string> marks() const {
        std::vector<std::string> found;
        for (const auto& name : machine.listDirectory(faxDir))
            if (isMark(name)) found.push_back(name);
        return found;
    }

    // What became of one fax, or "lost". A fax waits whole: as its queued
    // copy or, the new one, as its fax file with the record still there.
    std::string fate(const std::string& fax, const std::string& bytes) const {
        if (delivered().count(fax)) return "delivered";
        if (loggedWith("Fax file " + fax + ".", " was not forwarded") ||
            loggedWith("Fax file " + fax + ".", " was NOT forwarded, sending failed"))
            return "not forwarded";
        if (file(inFax(fax + ".REC")) == bytes || (fax == base(newFax) && recordLeft()))
            return "waiting";
        for (const auto& mark : marks())
            if (base(mark) == fax && file(inFax(mark)) == bytes &&
                loggedWith("FAX " + fax + ".REC FAILED, KEPT AS " + mark + ",", ""))
                return "kept";
        return "lost";
    }

    // The invariants that hold whenever no run is under way: no fax lost,
    // none logged as sent that the line did not take.
    void checkFates(const char* when, std::vector<Finding>& findings) const {
        for (const auto& [fax, bytes] : faxes())
            if (fate(fax, bytes) == "lost")
                findings.push_back({Finding::Kind::lost, fax + " lost " + when});
        const auto sent = delivered();
        for (const auto& fax : loggedSent())
            if (!sent.count(fax))
                findings.push_back(
                    {Finding::Kind::misreported, fax + " logged as sent but not sent " + when});
    }

    // Once the work is done besides: every fax the line took has its line
    // in the log (a later sending may have written it, when the cut came
    // before the first one's), and no mark holds it.
    void checkSent(std::vector<Finding>& findings) const {
        const auto logged = loggedSent();
        const auto all = faxes();
        for (const auto& [fax, n] : delivered()) {
            if (!logged.count(fax))
                findings.push_back({Finding::Kind::misreported,
                                    fax + " sent " + std::to_string(n) + " times, never logged"});
            for (const auto& mark : marks())
                if (file(inFax(mark)) == all.at(fax))
                    findings.push_back({Finding::Kind::misreported,
                                        fax + " sent, yet kept as the failed fax " + mark});
        }
        if (path_.screened && fate(base(newFax), "") != "not forwarded")
            findings.push_back({Finding::Kind::misreported, "the screened fax is not logged"});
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

// One cut point on a fresh station: the cut after k calls and the reruns,
// then the runs past the hold time; what the invariants found after the
// cut and at the end.
struct CutPoint {
    std::vector<Finding> findings;
    int cuts = 0;            // power cuts that came (the last point has none)
    int duplicates = 0;      // sendings beyond the first of a fax
    bool scriptLeft = false; // a script still on the disk at the end
};

// Runs past the hold time until the work is done, and what the invariants
// find then; sendings beyond the first of a fax are counted.
void finishTheWork(Rig& rig, CutPoint& point) {
    auto& findings = point.findings;
    if (const int failed = rig.drain(); failed != 0)
        findings.push_back(
            {Finding::Kind::unfinished,
             "a later run ended with " + std::to_string(failed) + ":\n" + rig.screen()});
    if (rig.recordLeft())
        findings.push_back({Finding::Kind::unfinished, "the record is left at the end"});
    if (rig.queueLength() != 0)
        findings.push_back({Finding::Kind::unfinished, "the queue is not empty at the end"});
    rig.checkFates("at the end", findings);
    rig.checkSent(findings);
    for (const auto& [fax, n] : rig.delivered())
        point.duplicates += n - 1;
}

CutPoint cutAt(const Path& path, const Line& line, const Loss& loss, bool syncIgnored,
               std::uint64_t k) {
    CutPoint point;
    auto& findings = point.findings;
    Rig rig(path, line, loss, syncIgnored);
    const int code = rig.runCutAfter(k);
    point.cuts = rig.cuts;
    if (code == 0) {
        findings.push_back({Finding::Kind::unfinished,
                            "no run ended within " + std::to_string(maxRuns) + " runs"});
        return point;
    }
    if (!rig.allowedEnd(code))
        findings.push_back({Finding::Kind::unfinished,
                            "the rerun ended with " + std::to_string(code) + ":\n" + rig.screen()});
    rig.checkFates("after the cut", findings);

    // Whatever the cut left behind, later runs past the hold time finish
    // the work. The fax line remembers what it delivered (its home is
    // spared by the cut), so a rerun never sends a fax twice.
    finishTheWork(rig, point);
    point.scriptLeft = rig.exists(inFax("SEND.BAT")) || rig.exists(inFax("NAME.BAT"));
    return point;
}

// A break (Ctrl+C) after k calls of a run on a fresh station, then the
// runs past the hold time. Right after the broken run, before any later
// run could mend it: every fax the line took has its line in the log and
// has left the queue (and, forwarded at once, its record is gone), and no
// mark holds it. No break may lead to a second sending.
constexpr Loss noLoss{"NoLoss", host::PowerLoss::none, 0};

CutPoint breakAt(const Path& path, const Line& line, std::uint64_t k) {
    CutPoint point;
    auto& findings = point.findings;
    Rig rig(path, line, noLoss);
    const int code = rig.runBrokenAfter(k);
    if (code != 0 && !rig.allowedEnd(code))
        findings.push_back({Finding::Kind::unfinished,
                            "the run ended with " + std::to_string(code) + ":\n" + rig.screen()});
    rig.checkFates("after the break", findings);
    const auto sent = rig.delivered();
    const auto logged = rig.loggedSent();
    for (const auto& [fax, n] : sent) {
        if (!logged.count(fax))
            findings.push_back(
                {Finding::Kind::misreported, fax + " went out, and the break left it unlogged"});
        if (rig.exists(inFax(fax + ".REC")))
            findings.push_back(
                {Finding::Kind::misreported, fax + " went out, and the break left it queued"});
        if (fax == base(newFax) && rig.recordLeft())
            findings.push_back(
                {Finding::Kind::misreported, fax + " went out, and the break left its record"});
        for (const auto& mark : rig.marks())
            if (rig.file(inFax(mark)) == rig.faxes().at(fax))
                findings.push_back({Finding::Kind::misreported,
                                    fax + " went out, and the break left it kept as " + mark});
    }

    if (const int next = rig.rerun(); !rig.allowedEnd(next))
        findings.push_back(
            {Finding::Kind::unfinished,
             "the next run ended with " + std::to_string(next) + ":\n" + rig.screen()});
    finishTheWork(rig, point);
    return point;
}

// The number of calls a whole run makes on the path without a cut.
std::uint64_t cleanCalls(const Path& path, const Line& line, const Loss& loss) {
    Rig clean(path, line, loss);
    const int code = clean.cleanRun();
    EXPECT_TRUE(clean.allowedEnd(code)) << "clean run ends with " << code;
    return clean.calls;
}

class Crash : public ::testing::TestWithParam<std::tuple<Path, Line, Loss>> {};

TEST_P(Crash, NoFaxIsLostNoneLoggedAsSentUnsentAndTheNextRunsFinishTheWork) {
    const auto& [path, line, loss] = GetParam();
    const std::uint64_t calls = cleanCalls(path, line, loss);
    if (HasFailure()) return;

    int duplicates = 0;
    std::set<std::uint64_t> duplicatePoints;
    std::set<std::uint64_t> stalePoints; // a script still on the disk at the end
    for (std::uint64_t k = 0; k <= calls; ++k) {
        const CutPoint point = cutAt(path, line, loss, false, k);
        EXPECT_EQ(point.cuts, k < calls ? 1 : 0) << "power cut after " << k;
        EXPECT_TRUE(point.findings.empty())
            << "power cut after " << k << " of " << calls << " calls:\n"
            << describe(point.findings);
        EXPECT_EQ(point.duplicates, 0) << "power cut after " << k << " of " << calls << " calls";
        if (point.duplicates > 0) duplicatePoints.insert(k);
        duplicates += point.duplicates;
        if (point.scriptLeft) stalePoints.insert(k);
    }
    std::cout << "[ crash    ] " << path.name << "/" << line.name << "/" << loss.name << ": "
              << calls + 1 << " cut points, " << duplicates << " duplicate sendings at "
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
    // The record in a folder of its own: its delete may reach the disk while
    // the queue's copy does not, unless the fax folder was synced.
    {"HeldWithTheRecordApart", "+1 555 0142", "Y", 10, 0, false, false, CopyFault::none,
     "C:\\INBOX\\NEWFAX.DAT"},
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

const Path& pathNamed(std::string_view name) {
    for (const Path& path : paths)
        if (path.name == name) return path;
    throw std::invalid_argument(std::string(name));
}

const Loss losses[] = {
    {"Kill", host::PowerLoss::none, 0},         // the disk keeps every write
    {"Unsynced", host::PowerLoss::unsynced, 0}, // it loses all that was not synced
    {"Sectors1", host::PowerLoss::sectors, 1},  // it loses a random part of that
    {"Sectors2", host::PowerLoss::sectors, 2},  // with another seed
    {"Sectors3", host::PowerLoss::sectors, 3},  // and another
};

// A break at every moment of every path: it ends the run at the next poll
// outside a hand-over, and no later run sends a fax twice.
class Break : public ::testing::TestWithParam<std::tuple<Path, Line>> {};

TEST_P(Break, NoBreakLeavesAFaxThatWentOutUnloggedQueuedOrMarked) {
    const auto& [path, line] = GetParam();
    const std::uint64_t calls = cleanCalls(path, line, noLoss);
    if (HasFailure()) return;
    int broken = 0;
    for (std::uint64_t k = 0; k <= calls; ++k) {
        const CutPoint point = breakAt(path, line, k);
        EXPECT_TRUE(point.findings.empty()) << "break after " << k << " of " << calls << " calls:\n"
                                            << describe(point.findings);
        EXPECT_EQ(point.duplicates, 0) << "break after " << k << " of " << calls << " calls";
        if (!point.findings.empty()) ++broken;
    }
    std::cout << "[ break    ] " << path.name << "/" << line.name << ": " << calls + 1
              << " break points, " << broken << " with findings\n";
}

// The same cuts with sync() answering but making nothing durable, under
// each power loss: where the program's syncs matter, the checks above must
// find a fax lost or misreported at some cut point, or they would not find
// a sync missing either.
class CrashWithoutSyncs : public ::testing::TestWithParam<std::tuple<Path, Line>> {};

TEST_P(CrashWithoutSyncs, SomeCutLosesOrMisreportsAFax) {
    const auto& [path, line] = GetParam();
    int points = 0;
    int faulty = 0;
    std::string first;
    for (const Loss& loss : losses) {
        if (loss.mode == host::PowerLoss::none) continue;
        const std::uint64_t calls = cleanCalls(path, line, loss);
        for (std::uint64_t k = 0; k <= calls; ++k, ++points) {
            const CutPoint point = cutAt(path, line, loss, true, k);
            const auto found = std::find_if(
                point.findings.begin(), point.findings.end(),
                [](const Finding& finding) { return finding.kind != Finding::Kind::unfinished; });
            if (found == point.findings.end()) continue;
            if (faulty++ == 0)
                first = std::string(loss.name) + ", power cut after " + std::to_string(k) + ": " +
                        found->text;
        }
    }
    EXPECT_GT(faulty, 0) << "no cut point of " << points
                         << " lost or misreported a fax with the syncs ignored";
    std::cout << "[ no sync  ] " << path.name << "/" << line.name << ": " << faulty << " of "
              << points << " cut points lose or misreport a fax; the first: " << first << "\n";
}

template <class Info> std::string caseName(const Info& info) {
    std::string name =
        std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    if constexpr (std::tuple_size_v<decltype(info.param)> == 3)
        name += std::string("_") + std::get<2>(info.param).name;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Crash, Crash,
                         ::testing::Combine(::testing::ValuesIn(paths), ::testing::ValuesIn(lines),
                                            ::testing::ValuesIn(losses)),
                         [](const auto& info) { return caseName(info); });

INSTANTIATE_TEST_SUITE_P(Break, Break,
                         ::testing::Combine(::testing::ValuesIn(paths), ::testing::ValuesIn(lines)),
                         [](const auto& info) { return caseName(info); });

// A hold before the hold time and a dispatch of the queue.
INSTANTIATE_TEST_SUITE_P(CrashWithoutSyncs, CrashWithoutSyncs,
                         ::testing::Values(std::make_tuple(pathNamed("HeldBeforeTheHoldTime"),
                                                           lines[0]),
                                           std::make_tuple(pathNamed("OneQueued"), lines[0])),
                         [](const auto& info) { return caseName(info); });

} // namespace
} // namespace tolvane::run::test
