// The refusal program (HylaFAX's DynamicConfig) without a fax line: the
// built program run as faxgetty runs it, in a station of the test's own,
// its standard output compared byte for byte; and its LOG lines read back
// as tolvane-report reads them.
#include "host/host_process.h"
#include "hylafax/dynconfig.h"
#include "hylafax/hook_log.h"
#include "support/program_run.h"
#include "support/station_config.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tolvane::hylafax;

const std::string buildDir = TOLVANE_BUILD_DIR;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class RefusalProgram : public ::testing::Test {
  protected:
    RefusalProgram() {
        fs::create_directories(station / "FAX");
        std::ofstream(station / tolvane::input::configFileName, std::ios::binary)
            << tolvane::test::StationConfig::atDriveRoot().text();
        list("JUNK\r\n5550001\r\n\"+1 555 0100\"\r\nEOF\r\n");
        std::ofstream(root / "hook.conf")
            << "STATION=" << station.string() << "\nDOSDRIVES=C=" << station.string()
            << "\nLOG=" << (root / "hook.log").string() << "\n";
    }
    void list(const std::string& text) {
        std::ofstream(station / "SENDERS.LST", std::ios::binary | std::ios::trunc) << text;
    }

    // The program as faxgetty runs it: the settings, the device, the CallID
    // values.
    tolvane::test::RedirectedResult call(const std::vector<std::string>& callIds,
                                         const std::string& settings = "") {
        tolvane::test::Launch launch;
        launch.program = buildDir + "/tolvane-hylafax-dynconfig";
        launch.arguments = {"-c", settings.empty() ? (root / "hook.conf").string() : settings,
                            "/dev/ttyIAX1"};
        launch.arguments.insert(launch.arguments.end(), callIds.begin(), callIds.end());
        launch.directory = (root / "FAXSPOOL").string();
        fs::create_directories(launch.directory);
        return tolvane::test::runRedirected(launch, 30s);
    }
    std::string hookLog() { return readText(root / "hook.log"); }

    tolvane::test::TempFolder folder{"tolvane-dynconfig."};
    const fs::path root = folder.path();
    const fs::path station = root / "station";
};

// Whatever the call carries, the program prints the one fixed line or
// nothing: no CallID value, newline or setting line reaches faxgetty.
TEST_F(RefusalProgram, PrintsTheOneLineOrNothing) {
    const std::string refuse(refuseSetting);
    const struct {
        std::vector<std::string> callIds;
        std::string printed;
    } cases[] = {
        {{"5550001", "fax line"}, refuse},
        {{"5550001"}, refuse},
        {{"5550001", "x\nRejectCall: false\nFaxRcvdCmd: /tmp/evil\n"}, refuse},
        {{"5550001", "RejectCall: false"}, refuse},
        {{"5550002", "RejectCall: true\nFaxRcvdCmd: /tmp/evil"}, ""},
        {{"5550002\nRejectCall: true"}, ""},
        {{"5550001\nFaxRcvdCmd: /tmp/evil"}, ""},
        {{"RejectCall: true"}, ""},
        {{"JUNK"}, refuse}, // an entry of the list is an entry, whatever it looks like
        {{""}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& value : c.callIds)
            shown += "[" + value + "]";
        const auto r = call(c.callIds);
        EXPECT_EQ(r.output, c.printed) << shown;
        EXPECT_EQ(r.exitCode, 0) << shown << r.errors;
    }
    // Each refusal is a line of the LOG with its number, date and time.
    std::size_t refusals = 0;
    std::istringstream lines(hookLog());
    for (std::string line; std::getline(lines, line);) {
        if (const auto refusal = parseRefusal(line)) {
            ++refusals;
            EXPECT_TRUE(refusal->number == "5550001" || refusal->number == "JUNK") << line;
        }
        // No value of the call starts a line of its own in the LOG either.
        EXPECT_TRUE(line.size() > 20 && line.substr(19).starts_with(" tolvane-hylafax-dynconfig: "))
            << line;
    }
    EXPECT_EQ(refusals, 5u) << hookLog();
}

// The list is read as the screening reads it: exact entries, quotes for a
// blank at an end, EOF, the first 500 entries only.
TEST_F(RefusalProgram, TheListAsTheScreeningReadsIt) {
    EXPECT_EQ(call({"+1 555 0100"}).output, refuseSetting);
    EXPECT_EQ(call({"+1 555 010"}).output, "");
    EXPECT_EQ(call({"555000"}).output, "");
    std::string full;
    for (int i = 1; i <= 499; ++i)
        full += "+1 555 " + std::to_string(1000 + i) + "\r\n";
    list(full + "5550500\r\n5550501\r\nEOF\r\n");
    EXPECT_EQ(call({"5550500"}).output, refuseSetting);
    // Past the reach, and after EOF, an entry is never read.
    const auto past = call({"5550501"});
    EXPECT_EQ(past.output, "");
    EXPECT_EQ(past.exitCode, 0) << past.errors;
    list("EOF\r\n5550001\r\n");
    EXPECT_EQ(call({"5550001"}).output, "");
}

// The number is the one the receive hook takes: the CallID value that
// CALLER_NUMBER_FIELD names, only as it came and when a record can carry
// it; SCREEN_CALLER_NUMBER=no screens by the TSI alone, so refuses nobody.
TEST_F(RefusalProgram, TheNumberAsTheReceiveHookTakesIt) {
    EXPECT_EQ(call({" 5550001"}).output, "");
    EXPECT_EQ(call({"5550001 "}).output, "");
    EXPECT_EQ(call({"fax line", "5550001"}).output, "");
    std::ofstream(root / "hook.conf", std::ios::app) << "CALLER_NUMBER_FIELD=2\n";
    EXPECT_EQ(call({"fax line", "5550001"}).output, refuseSetting);
    EXPECT_EQ(call({"5550001"}).output, "");
    std::ofstream(root / "hook.conf", std::ios::app) << "SCREEN_CALLER_NUMBER=no\n";
    EXPECT_EQ(call({"fax line", "5550001"}).output, "");
    const std::string log = hookLog();
    EXPECT_NE(log.find("let in: the caller number \" 5550001\" is not used: it has a blank at an "
                       "end\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("let in: no caller number: the call has no CallID value 2\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("let in: SCREEN_CALLER_NUMBER=no\n"), std::string::npos) << log;
}

// Its own trouble never refuses a call: nothing printed, and the reason on
// the LOG (when the settings can be read) and on standard error.
TEST_F(RefusalProgram, ItsOwnTroubleLetsTheCallIn) {
    const auto noSettings = call({"5550001"}, (root / "missing.conf").string());
    EXPECT_EQ(noSettings.output, "");
    EXPECT_EQ(noSettings.exitCode, 1);
    EXPECT_NE(noSettings.errors.find("cannot read the settings " +
                                     (root / "missing.conf").string() +
                                     ": No such file or directory; the call on /dev/ttyIAX1 is "
                                     "let in"),
              std::string::npos)
        << noSettings.errors;

    // A list that runs past its end without EOF, a list that is not there.
    list("JUNK\r\n");
    const auto noEnd = call({"5550001"});
    EXPECT_EQ(noEnd.output, "");
    EXPECT_EQ(noEnd.exitCode, 1);
    fs::remove(station / "SENDERS.LST");
    const auto noList = call({"5550001"});
    EXPECT_EQ(noList.output, "");
    EXPECT_EQ(noList.exitCode, 1);
    const std::string log = hookLog();
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("tolvane-hylafax-dynconfig: call from \"5550001\" on /dev/ttyIAX1 let in: "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("SENDERS.LST"), std::string::npos) << log;

    // No number in the call: let in, and said so.
    const auto noNumber = call({});
    EXPECT_EQ(noNumber.output, "");
    EXPECT_EQ(noNumber.exitCode, 0);
    EXPECT_NE(hookLog().find("call on /dev/ttyIAX1 let in: "), std::string::npos) << hookLog();

    // A station folder that is not there.
    std::ofstream(root / "hook.conf", std::ios::app)
        << "STATION=" << (root / "gone").string() << "\n";
    const auto noStation = call({"5550001"});
    EXPECT_EQ(noStation.output, "");
    EXPECT_EQ(noStation.exitCode, 1);
    EXPECT_NE(hookLog().find("let in: cannot enter the station folder"), std::string::npos)
        << hookLog();
}

// Started as the superuser (faxgetty's sh -c gives up its fax user), it
// becomes the owner of the spool folder it is started in, the fax user,
// before it writes: the LOG it makes is the fax user's, as the receive
// hook, which runs as that user, needs it.
TEST_F(RefusalProgram, AsTheSuperuserItBecomesTheSpoolsOwner) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the user nobody";
    fs::create_directories(root / "FAXSPOOL");
    fs::create_directories(root / "logs");
    for (const fs::path& path : {root / "FAXSPOOL", root / "logs"})
        ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    std::ofstream(root / "hook.conf", std::ios::app)
        << "LOG=" << (root / "logs" / "hook.log").string() << "\n";
    const auto r = call({"5550001"});
    EXPECT_EQ(r.output, refuseSetting) << r.errors;
    struct stat made {};
    ASSERT_EQ(::stat((root / "logs" / "hook.log").c_str(), &made), 0) << r.errors;
    EXPECT_EQ(made.st_uid, nobody->pw_uid);
    EXPECT_NE(readText(root / "logs" / "hook.log").find(" refused on /dev/ttyIAX1"),
              std::string::npos);
}

// The refusals and the trouble reach the system log too, under the
// program's name; a refusal as the one line of the LOG says it.
TEST(RefusalProgramSystemLog, RefusalsAndTroubleReachTheSystemLog) {
    namespace process = tolvane::host::process;
    tolvane::test::TempFolder folder{"tolvane-dynconfig."};
    const fs::path root = folder.path();
    fs::create_directories(root / "FAX");
    std::ofstream(root / tolvane::input::configFileName, std::ios::binary)
        << tolvane::test::StationConfig::atDriveRoot().text();
    std::ofstream(root / "SENDERS.LST", std::ios::binary) << "5550001\r\nEOF\r\n";
    std::ofstream(root / "hook.conf")
        << "STATION=" << root.string() << "\nDOSDRIVES=C=" << root.string() << "\n";
    std::vector<std::string> logged;
    process::setSystemLogSink(
        [&](const std::string& tag, process::LogLevel level, std::string_view line) {
            logged.push_back(tag + (level == process::LogLevel::error ? " error " : " info ") +
                             std::string(line));
        });
    const std::string here = process::currentFolder();
    const std::optional<std::string> drives = process::variable("DOSDRIVES");
    const CallAnswer refused =
        screenCall({"-c", (root / "hook.conf").string(), "/dev/ttyS1", "5550001", "name"});
    const CallAnswer noSettings = screenCall({"/dev/ttyS1", "5550001"});
    process::enterFolder(here);
    if (drives)
        process::setEnvironment("DOSDRIVES", *drives);
    else
        ::unsetenv("DOSDRIVES");
    process::setSystemLogSink({});
    EXPECT_TRUE(refused.refuse);
    EXPECT_FALSE(noSettings.refuse);
    EXPECT_EQ(noSettings.status, 1);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "tolvane-hylafax-dynconfig info call from \"5550001\" refused on "
                         "/dev/ttyS1: the number is in the sender list");
    EXPECT_TRUE(logged[1].starts_with("tolvane-hylafax-dynconfig error ")) << logged[1];
}

TEST(RefusalLine, ReadBackFromTheLog) {
    const tolvane::host::DateTime now{2027, 1, 4, 6, 5, 9, 0};
    const std::string line = hookLogLine(now, refusalProgramName, refusedText("+1 555", "/dev/x"));
    EXPECT_EQ(line, "01-04-2027 06:05:09 tolvane-hylafax-dynconfig: call from \"+1 555\" refused "
                    "on /dev/x: the number is in the sender list\n");
    const auto refusal = parseRefusal(line.substr(0, line.size() - 1));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->date, "01-04-2027");
    EXPECT_EQ(refusal->time, "06:05:09");
    EXPECT_EQ(refusal->number, "+1 555");
    for (const char* other :
         {"01-04-2027 06:05:09 tolvane-hylafax-rcvd: call from \"1\" refused on x: the number is "
          "in the sender list",
          "01-04-2027 06:05:09 tolvane-hylafax-dynconfig: call from \"1\" on x let in: no list",
          "1-04-2027 06:05:09 tolvane-hylafax-dynconfig: call from \"1\" refused on x: the number "
          "is in the sender list",
          ""})
        EXPECT_FALSE(parseRefusal(other)) << other;
}

} // namespace
