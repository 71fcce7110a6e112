// Ctrl+C at the worst moment of a real dispatch: as each SEND.BAT ends, its
// interpreter fires SIGINT at tolvane as fast as it can for a moment, so
// that breaks arrive between the sending's end and its account, and again
// while one is already pending. A break ends the run (exit code 0), never
// the process, and never before the fax that went out is logged and has
// left the queue: no fax goes out twice.
#include "real_station.h"

#include <sys/stat.h>

#include <map>
#include <regex>

namespace tolvane::e2e {
namespace {

constexpr int rounds = 30;
constexpr int faxesPerRound = 3;

class BrokenDispatch : public RealStation {
  protected:
    BrokenDispatch() {
        configure("00:00:00", "N"); // past the hold time, no record: the queue goes out
        // The interpreter, then, once SEND.BAT is done, a burst of SIGINT
        // at its parent from a process of its own that outlives it.
        write("firing-interpreter",
              "#!/bin/sh\n"
              "\"$REAL_COMSPEC\" \"$@\"\n"
              "status=$?\n"
              "case \"$2\" in SEND.BAT)\n"
              "  parent=$PPID\n"
              "  ( i=0; while [ $i -lt 400 ] && kill -INT $parent 2>/dev/null; do"
              " i=$((i+1)); done ) >/dev/null 2>&1 </dev/null &\n"
              "esac\n"
              "exit $status\n");
        chmod((root / "firing-interpreter").c_str(), 0755);
    }

    // tolvane with the firing interpreter as COMSPEC.
    Launch firedAt() const {
        Launch l = tolvane();
        for (std::string& entry : l.environment)
            if (entry.starts_with("COMSPEC="))
                entry = "COMSPEC=" + (root / "firing-interpreter").string();
        l.environment.push_back("REAL_COMSPEC=" + built("tolvane-command"));
        return l;
    }

    void queueBatch(int batch) {
        for (int i = 1; i <= faxesPerRound; ++i) {
            const std::string name = "B" + std::to_string(batch) + "N" + std::to_string(i);
            faxes[name] = "queued fax " + name + " " + std::string(3000 * i, '*') + "\r\n";
            write("FAX/" + name + ".REC", faxes[name]);
        }
    }

    // Fax name -> how many times the fax line took it whole.
    std::map<std::string, int> delivered() const { return deliveredCopies(root / "FAX", faxes); }
    bool loggedSent(const std::string& name) const {
        return read("STATION/TOLVANE.LOG").find("FAX " + name + ".REC SENT TO ") !=
               std::string::npos;
    }

    std::map<std::string, std::string> faxes;
};

TEST_F(BrokenDispatch, NoBreakEndsTheProcessOrLeavesASentFaxQueuedOrUnlogged) {
    int broken = 0;
    for (int round = 1; round <= rounds; ++round) {
        queueBatch(round);
        const RedirectedResult r = runRedirected(firedAt(), std::chrono::seconds(60));
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 3)
            << "round " << round << ": exit " << r.exitCode << "\n"
            << r.output << r.errors;
        broken += r.exitCode == 0;
        for (const auto& [name, n] : delivered()) {
            ASSERT_EQ(n, 1) << "round " << round << ": " << name << " went out " << n << " times";
            EXPECT_TRUE(loggedSent(name)) << "round " << round << ": " << name << " is unlogged";
            EXPECT_FALSE(exists("FAX/" + name + ".REC"))
                << "round " << round << ": " << name << " went out and is still queued";
        }
    }
    // With nobody in the way, the rest goes out once each.
    const RedirectedResult last = runTolvane(std::chrono::seconds(120));
    EXPECT_EQ(last.exitCode, 3) << last.output << last.errors;
    const auto sent = delivered();
    for (const auto& [name, bytes] : faxes) {
        EXPECT_EQ(sent.count(name) ? sent.at(name) : 0, 1) << name;
        EXPECT_TRUE(loggedSent(name)) << name;
    }
    std::cout << "[ broken   ] " << rounds << " dispatches, " << broken << " ended by a break, "
              << faxes.size() << " faxes sent once each\n";
}

} // namespace
} // namespace tolvane::e2e
