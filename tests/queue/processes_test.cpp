// The built tolvane-queue on a station in a host folder: a resend started
// while a real dispatch holds the station waits for it, and no fax goes
// twice; a fax only its owner may read is queued so; the JSON is JSON to
// python3; every refusal says why and ends non-zero.
#include "e2e/real_station.h"
#include "e2e/station_checks.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <thread>

namespace tolvane::e2e {
namespace {

class QueueProgram : public RealStation {
  protected:
    Launch queueTool(std::vector<std::string> arguments) const {
        return launch(built("tolvane-queue"), std::move(arguments), "STATION");
    }
    RedirectedResult runQueue(std::vector<std::string> arguments) const {
        return runRedirected(queueTool(std::move(arguments)), 30s);
    }
    void logLines(const std::string& lines) {
        const std::string now = read("STATION/TOLVANE.LOG");
        write("STATION/TOLVANE.LOG", (now == "<missing>" ? "" : now) + lines);
    }
    // How often each file went out on the fax line.
    std::map<std::string, int> sentCounts() const {
        std::map<std::string, int> counts;
        for (const Sending& s : sendingsIn(read("FAX/BGFAX.TRN")))
            if (s.result == "0") ++counts[s.file];
        return counts;
    }
    static mode_t rightsOf(const fs::path& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
    // A run in a terminal, a key typed every few milliseconds so that no
    // pause waits out its time, until it ends or the condition holds;
    // false when the time is up first.
    static bool drive(TerminalRun& run, std::chrono::milliseconds limit,
                      const std::function<bool()>& until = {}) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (run.ended() || (until && until())) return true;
            try {
                run.type("k");
            } catch (const std::exception&) {
                // it has just ended; the next read tells
            }
            run.watch(2ms);
        }
        return false;
    }
};

const std::string keptLine9 =
    "FAX FAX0009.REC FAILED, KEPT AS FAX0009.BAD, ERRORLEVEL 2 AT 06:00:00 On 12-24-2026\r\n";

// The dispatch holds the station's lock from its start to its end. A
// resend started meanwhile sleeps in the lock's wait, has changed nothing
// while it waits, and goes on once the dispatch is over; the dispatch
// sent each queued fax once and not the one resent, and the next dispatch
// sends that one once.
TEST_F(QueueProgram, AResendStartedDuringADispatchWaitsForItAndNoFaxGoesTwice) {
    configure("00:00:00", "Y");
    for (int i = 1; i <= 5; ++i)
        write("FAX/Q0" + std::to_string(i) + ".REC", "QUEUED " + std::to_string(i) + "\r\n");
    write("FAX/FAX0009.BAD", "FAILED YESTERDAY\r\n");
    logLines(keptLine9);

    TerminalRun dispatch(tolvane());
    ASSERT_TRUE(drive(dispatch, 30s, [&] {
        return dispatch.output().find("BGFAX /SEND") != std::string::npos;
    })) << dispatch.output();
    ASSERT_FALSE(dispatch.ended()) << dispatch.output();
    // Without keys the dispatch now stays in its pauses, the lock held.
    RedirectedRun resend(queueTool({"resend", "FAX0009"}));
    bool waiting = false;
    for (int i = 0; i < 100 && !waiting; ++i) {
        waiting = waitsForALock(resend.pid());
        if (!waiting) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(waiting) << resend.output() << resend.errors();
    EXPECT_TRUE(exists("FAX/FAX0009.BAD"));
    EXPECT_FALSE(exists("FAX/FAX0009.REC"));

    ASSERT_TRUE(drive(dispatch, 60s)) << dispatch.output();
    EXPECT_EQ(dispatch.wait(10s), 3) << dispatch.output();
    EXPECT_EQ(resend.wait(30s), 0) << resend.errors();
    EXPECT_EQ(resend.output(),
              "FAX0009.BAD is back in the queue as FAX0009.REC: the next dispatch sends it\n");
    EXPECT_EQ(resend.errors(), "");
    EXPECT_EQ(sentCounts(),
              (std::map<std::string, int>{
                  {"Q01.REC", 1}, {"Q02.REC", 1}, {"Q03.REC", 1}, {"Q04.REC", 1}, {"Q05.REC", 1}}));
    EXPECT_FALSE(exists("FAX/FAX0009.BAD"));
    EXPECT_EQ(read("FAX/FAX0009.REC"), "FAILED YESTERDAY\r\n");

    const RedirectedResult next = runTolvane();
    EXPECT_EQ(next.exitCode, 3) << next.output << next.errors;
    EXPECT_EQ(sentCounts(), (std::map<std::string, int>{{"Q01.REC", 1},
                                                        {"Q02.REC", 1},
                                                        {"Q03.REC", 1},
                                                        {"Q04.REC", 1},
                                                        {"Q05.REC", 1},
                                                        {"FAX0009.REC", 1}}));
    // Sent: no longer a fax to resend.
    EXPECT_EQ(runQueue({"resend", "FAX0009"}).exitCode, 1);
    EXPECT_EQ(sentCounts().at("FAX0009.REC"), 1);
}

// The queue's copy of a not-forwarded fax that only its owner may read is
// only its owner's too, and has its bytes; the fax file stays.
TEST_F(QueueProgram, AResentCopyHasTheFaxsAccessRights) {
    write("FAX/FAX0004.FAX", "A FAX ONLY ITS OWNER READS\r\n");
    fs::permissions(root / "FAX/FAX0004.FAX", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    logLines("Fax file FAX0004.FAX received at 06:00:00 on 12-24-2026 from +1 555 0199 was NOT "
             "forwarded, sending failed with ERRORLEVEL 5\r\n");
    const RedirectedResult r = runQueue({"resend", "fax0004.fax"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.output, "FAX0004.FAX is in the queue as FAX0004.REC (a copy; FAX0004.FAX stays): "
                        "the next dispatch sends it\n");
    EXPECT_EQ(rightsOf(root / "FAX/FAX0004.REC"), 0600u);
    EXPECT_EQ(read("FAX/FAX0004.REC"), "A FAX ONLY ITS OWNER READS\r\n");
    EXPECT_EQ(rightsOf(root / "FAX/FAX0004.FAX"), 0600u);
    EXPECT_FALSE(exists("FAX/FAX0004.$$$"));
}

// The listing as JSON, read by python3's json module: every fax with its
// fields, the sender's quotes, backslash and code-page byte included.
TEST_F(QueueProgram, TheJsonIsReadByPython) {
    std::string python;
    for (const char* candidate : {"/usr/bin/python3", "/usr/local/bin/python3", "/bin/python3"})
        if (fs::exists(candidate)) python = candidate;
    if (python.empty()) GTEST_SKIP() << "no python3";
    write("FAX/FAX0001.REC", "HELD\r\n");
    write("FAX/FAX0003.BAD", "FAILED\r\n");
    write("FAX/FAX0004.FAX", "NOT SENT\r\n");
    logLines("FAX FAX0001.FAX HELD UNTIL 07:00:00\r\n" + keptLine9 +
             "FAX FAX0003.REC FAILED, KEPT AS FAX0003.BAD, ERRORLEVEL 3 AT 06:10:00 On "
             "12-24-2026\r\n"
             "Fax file FAX0004.FAX received at 06:20:00 on 12-24-2026 from \"Q\\\" \xe9"
             " was NOT forwarded, sending failed with ERRORLEVEL 6\r\n");
    const RedirectedResult listed = runQueue({"--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.errors;
    write("LISTING.JSON", listed.output);
    const std::string check =
        "import json, sys\n"
        "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "f = d['faxes']\n"
        "assert d['logFound'] is True and d['faxFolder'] == 'C:\\\\FAX', d\n"
        "assert [x['kind'] for x in f] == ['held', 'failed', 'notForwarded'], f\n"
        "assert [x['name'] for x in f] == ['FAX0001.REC', 'FAX0003.BAD', 'FAX0004.FAX'], f\n"
        "assert f[0]['heldUntil'] == '07:00:00' and f[0]['logLine'] == 1, f[0]\n"
        "assert f[1]['errorLevel'] == 3 and f[1]['time'] == '06:10:00', f[1]\n"
        "assert f[1]['queueName'] == 'FAX0003.REC' and f[1]['bytes'] == 8, f[1]\n"
        "assert f[2]['sender'] == '\"Q\\\\\" \\u00e9' and f[2]['errorLevel'] == 6, f[2]\n"
        "assert all(x['caution'] is None for x in f), f\n"
        "assert all(sorted(x) == sorted(f[0]) for x in f), f\n"
        "print('ok')\n";
    const RedirectedResult parsed =
        runRedirected(launch(python, {"-c", check, (root / "LISTING.JSON").string()}, ""), 30s);
    EXPECT_EQ(parsed.exitCode, 0) << parsed.errors << listed.output;
    EXPECT_EQ(parsed.output, "ok\n");
}

// Each refusal ends with 1 and its reason on standard error; arguments it
// does not take end with 2 and the usage; a station it cannot read fails
// as tolvane does, with its line.
TEST_F(QueueProgram, EveryRefusalSaysWhyAndEndsNonZero) {
    write("FAX/FAX0003.BAD", "FAILED\r\n");
    write("FAX/FAX0003.REC", "QUEUED\r\n");
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string errors;
    } cases[] = {
        {{"resend", "FAX0099"},
         1,
         "tolvane-queue: FAX0099 not resent: no failed or not-forwarded fax FAX0099 in the fax "
         "folder C:\\FAX ("},
        {{"resend", "FAX0003"},
         1,
         "tolvane-queue: FAX0003.BAD not resent: its queued name FAX0003.REC is taken"},
        {{"resend", "--all-failed"},
         1,
         "tolvane-queue: FAX0003.BAD not resent: its queued name FAX0003.REC is taken"},
        {{"resend"}, 2, "tolvane-queue: resend needs the NAME of a failed or not-forwarded fax\n"},
        {{"resend", "A", "B"}, 2, "tolvane-queue: resend takes one NAME\n"},
        {{"resend", "A", "--all-failed"}, 2, "tolvane-queue: resend takes either NAME or"},
        {{"list", "A"}, 2, "tolvane-queue: list takes no names"},
        {{"--jsn"}, 2, "tolvane-queue: unknown option --jsn\nusage: tolvane-queue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const RedirectedResult r = runQueue(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.errors.rfind(c.errors, 0), 0u) << r.errors;
        EXPECT_EQ(r.output, "");
    }
    EXPECT_EQ(read("FAX/FAX0003.BAD"), "FAILED\r\n");
    EXPECT_EQ(read("FAX/FAX0003.REC"), "QUEUED\r\n");

    fs::remove(root / "STATION/TOLVANE.CFG");
    const RedirectedResult r = runQueue({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errors.rfind("tolvane-queue: file not found: ", 0), 0u) << r.errors;
    EXPECT_NE(r.errors.find("TOLVANE.CFG"), std::string::npos) << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
}

} // namespace
} // namespace tolvane::e2e
