// The station check on the memory machine: where each value stands in the
// file, and that looking changes nothing; with the receive hook's settings,
// the BGFAX and interpreter a HylaFAX station would use, and the reading of
// those settings from real files.
#include "check/station_check.h"
#include "host/memory_machine.h"
#include "support/station_config.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tolvane::check {
namespace {

using Value = input::ConfigValue;

// The configuration of a station that works: the sender list beside it.
test::StationConfig goodStation() {
    return test::StationConfig().set(Value::unused1, "x").set(Value::senderList, "SENDERS.LST");
}

// A station with its folders, an interpreter and the fax program, but no
// configuration yet.
void makeStation(host::MemoryMachine& machine) {
    machine.makeDirectory("C:\\STATION");
    machine.makeDirectory("C:\\FAX");
    machine.setCurrent('C', "\\STATION");
    machine.setEnvironment({"COMSPEC=C:\\DOS\\COMMAND.COM"});
    machine.writeFile("C:\\DOS\\COMMAND.COM", "");
    machine.addProgram("BGFAX.EXE", "C:\\FAX\\BGFAX.EXE");
}

TEST(StationCheck, ValuesAreShownWithTheLineTheyStandOnAndNothingChanges) {
    host::MemoryMachine machine;
    makeStation(machine);
    // Two values on the first line, an empty line as a value, a value after
    // lines of blanks and line feeds that the reader drops.
    machine.writeFile("C:\\STATION\\TOLVANE.CFG",
                      "one,two\r\nC:\\FAX\\NEWFAX.DAT\r\nSENDERS.LST\r\n\r\n5551234\r\n"
                      "unused\r\nC:\\FAX\r\n  07:00:00\r\ny\r\n");
    machine.writeFile("C:\\STATION\\SENDERS.LST", "A,B\r\nEOF\r\n");
    const auto before = machine.allFiles();

    const Report report = checkStation(machine);

    ASSERT_EQ(report.values.size(), 11u);
    EXPECT_EQ(report.values[0], "TOLVANE.CFG: C:\\STATION\\TOLVANE.CFG");
    EXPECT_EQ(report.values[1], "  line 1, value 1 (not used): \"one\"");
    EXPECT_EQ(report.values[2], "  line 1, value 2 (not used): \"two\"");
    EXPECT_EQ(report.values[3], "  line 2, value 3 (fax record): \"C:\\FAX\\NEWFAX.DAT\" = "
                                "C:\\FAX\\NEWFAX.DAT, no record waiting");
    EXPECT_EQ(report.values[4], "  line 3, value 4 (sender list): \"SENDERS.LST\" = "
                                "C:\\STATION\\SENDERS.LST, 2 entries before EOF");
    EXPECT_EQ(report.values[5], "  line 4, value 5 (activity log): \"\"");
    EXPECT_EQ(report.values[9], "  line 8, value 9 (hold time): \"07:00:00\" = held from "
                                "midnight until 07:00:00 (compared as text)");
    EXPECT_EQ(report.values[10],
              "  line 9, value 10 (hold mode): \"y\" = new faxes are held until the hold time");
    // The empty log path is the one problem.
    ASSERT_EQ(report.findings.size(), 1u) << formatReport(report);
    EXPECT_TRUE(report.findings[0].fails);
    EXPECT_NE(report.findings[0].text.find("bad file name or number"), std::string::npos)
        << report.findings[0].text;
    EXPECT_FALSE(report.runWouldWork());
    EXPECT_EQ(machine.allFiles(), before);
    std::string directory;
    machine.currentDirectory('C', directory);
    EXPECT_EQ(directory, "\\STATION");
}

// With no record under the configured name, a file of the record's folder
// in the fax program's layout is named; the folder's other files are not.
TEST(StationCheck, ARecordUnderAnotherNameIsNamedAndNothingElse) {
    host::MemoryMachine machine;
    makeStation(machine);
    machine.writeFile("C:\\STATION\\TOLVANE.CFG",
                      goodStation().set(Value::faxRecord, "C:\\FAX\\NEWFAX.DTA").text());
    machine.writeFile("C:\\STATION\\SENDERS.LST", "EOF\r\n");
    const std::string record =
        "BGFAX,1,RX 01-02-2000 13:05:09 PORT 1   FAX0002.FAX  JUNKFAX     \r\n";
    // A fax folder full of faxes, listed before the record, hides it not.
    for (int i = 10; i < 90; ++i)
        machine.writeFile("C:\\FAX\\FAX00" + std::to_string(i) + ".FAX", "SIMULATED FAX\r\n");
    machine.writeFile("C:\\FAX\\NEWFAX.DAT", record);
    machine.writeFile("C:\\FAX\\FAX0002.FAX", "SIMULATED FAX\r\nFROM: JUNKFAX\r\n");
    machine.writeFile("C:\\FAX\\FAX0001.REC", "SIMULATED FAX\r\nFROM: OTHER\r\n");
    machine.writeFile("C:\\FAX\\BGFAX.TRN", "RECEIVE date=01-02-2000 time=13:05:09 "
                                            "fax=FAX0002.FAX sender=JUNKFAX "
                                            "record=C:\\FAX\\NEWFAX.DAT\r\n");
    machine.writeFile("C:\\FAX\\TOLVANE.LCK", "");
    // The layout, but too big to be a record, or without a fax name.
    machine.writeFile("C:\\FAX\\BIG.DAT", record + std::string(4096, 'x'));
    machine.writeFile("C:\\FAX\\NONAME.DAT", "BGFAX,1,RX 01-02-2000\r\n");

    const Report report = checkStation(machine);

    ASSERT_EQ(report.findings.size(), 1u) << formatReport(report);
    EXPECT_TRUE(report.findings[0].fails);
    EXPECT_EQ(report.findings[0].text,
              "no record at C:\\FAX\\NEWFAX.DTA, but C:\\FAX\\NEWFAX.DAT looks like the fax "
              "program's record (fax FAX0002.FAX): correct value 3 if that is where the fax "
              "program writes it");

    // Under its right name it is simply the record waiting.
    machine.writeFile("C:\\STATION\\TOLVANE.CFG", goodStation().text());
    EXPECT_TRUE(checkStation(machine).runWouldWork());
}

// Every mark a queued fax is kept as (NAME.BAD, NAME.B01 to NAME.B99) is a
// failed sending to look into, and passed over unread when the record is
// looked for under another name, as the station's own files are; a name
// that only looks like a mark is neither.
TEST(StationCheck, EveryMarkIsAFailedSendingAndNoRecord) {
    host::MemoryMachine machine;
    makeStation(machine);
    machine.writeFile("C:\\STATION\\TOLVANE.CFG",
                      goodStation().set(Value::faxRecord, "C:\\FAX\\NEWFAX.DTA").text());
    machine.writeFile("C:\\STATION\\SENDERS.LST", "EOF\r\n");
    // More marks than other files are looked at, listed before the record.
    machine.writeFile("C:\\FAX\\FAX0001.B00", "SIMULATED FAX\r\n");
    for (int i = 1; i < 100; ++i)
        machine.writeFile("C:\\FAX\\FAX0001.B" + std::string(i < 10 ? "0" : "") + std::to_string(i),
                          "SIMULATED FAX\r\n");
    machine.writeFile("C:\\FAX\\FAX0001.BAD", "SIMULATED FAX\r\n");
    machine.writeFile("C:\\FAX\\NEWFAX.DAT",
                      "BGFAX,1,RX 01-02-2000 13:05:09 PORT 1   FAX0002.FAX  JUNKFAX     \r\n");

    const Report report = checkStation(machine);

    std::size_t failedSendings = 0;
    bool recordNamed = false;
    for (const Finding& finding : report.findings) {
        EXPECT_EQ(finding.text.find("B00"), std::string::npos) << finding.text;
        failedSendings += !finding.fails && finding.text.starts_with("the sending of ");
        recordNamed |= finding.fails &&
                       finding.text.find("C:\\FAX\\NEWFAX.DAT looks like") != std::string::npos;
        if (finding.text.find("FAX0001.B07 ") != std::string::npos) {
            EXPECT_NE(finding.text.find("FAX0001.B07 failed: look into the fax line, then rename "
                                        "it to .REC (mv NAME.B07 NAME.REC) and the next dispatch "
                                        "sends it again"),
                      std::string::npos)
                << finding.text;
        }
    }
    EXPECT_EQ(failedSendings, 100u) << formatReport(report);
    EXPECT_TRUE(recordNamed) << formatReport(report);
}

const std::string goodConfig = goodStation().text();

// The BGFAX a script would run, and the bridge's settings, on a station
// checked with the hook's settings.
struct BgfaxCase {
    const char* name;
    const char* bgfax;          // what findProgram("BGFAX") gives
    const char* bridgeSettings; // BGFAX_HYLAFAX; "" for none
    std::optional<std::string> bridgeText;
    const char* bgfaxLine;  // the report's BGFAX line
    const char* bridgeLine; // the report's BGFAX_HYLAFAX line; "" for none
    const char* problem;    // the one problem's beginning; "" for none
};

const std::string standIn = "/usr/local/lib/tolvane/stand-ins/bgfax";
const std::string bridge = "/usr/local/lib/tolvane/hylafax/bgfax";
const std::string bridgeConf = "/etc/tolvane/bgfax-hylafax.conf";

const BgfaxCase bgfaxCases[] = {
    {"StandInOnAHylafaxStation", standIn.c_str(), bridgeConf.c_str(), "SERVER=ttyIAX0@localhost\n",
     "BGFAX: /usr/local/lib/tolvane/stand-ins/bgfax, the stand-in (it sends nothing)",
     "BGFAX_HYLAFAX=/etc/tolvane/bgfax-hylafax.conf, SERVER=ttyIAX0@localhost",
     "BGFAX is the stand-in /usr/local/lib/tolvane/stand-ins/bgfax on a HylaFAX station "
     "(BGFAX_HYLAFAX is set): it sends nothing and logs every fax as sent: put the bridge's "
     "folder (lib/tolvane/hylafax under the install prefix) first on PATH in "
     "/etc/tolvane/hylafax-rcvd.conf"},
    {"BridgeFound", bridge.c_str(), bridgeConf.c_str(), "SERVER=localhost\nSPOOL=/var/spool\n",
     "BGFAX: /usr/local/lib/tolvane/hylafax/bgfax",
     "BGFAX_HYLAFAX=/etc/tolvane/bgfax-hylafax.conf, SERVER=localhost", ""},
    {"BridgeWithoutServer", bridge.c_str(), bridgeConf.c_str(), "# none\n",
     "BGFAX: /usr/local/lib/tolvane/hylafax/bgfax",
     "BGFAX_HYLAFAX=/etc/tolvane/bgfax-hylafax.conf, no SERVER (sendfax's own default)", ""},
    // Not a HylaFAX station: the stand-in is the fax line it is meant to be.
    {"StandInWithoutHylafax", standIn.c_str(), "", std::nullopt,
     "BGFAX: /usr/local/lib/tolvane/stand-ins/bgfax, the stand-in (it sends nothing)", "", ""},
    {"FaxProgramInTheFaxFolder", "C:\\FAX\\BGFAX.EXE", "", std::nullopt,
     "BGFAX: C:\\FAX\\BGFAX.EXE", "", ""},
    {"BridgeSettingsMissing", bridge.c_str(), "/etc/tolvane/missing.conf", std::nullopt,
     "BGFAX: /usr/local/lib/tolvane/hylafax/bgfax", "BGFAX_HYLAFAX=/etc/tolvane/missing.conf",
     "BGFAX_HYLAFAX=/etc/tolvane/missing.conf cannot be read (No such file or directory), so "
     "every forward fails with 7: correct BGFAX_HYLAFAX in /etc/tolvane/hylafax-rcvd.conf or "
     "write the bridge's settings there (SERVER=...)"},
    {"BridgeSettingsNotNameValue", bridge.c_str(), bridgeConf.c_str(), "SERVER localhost\n",
     "BGFAX: /usr/local/lib/tolvane/hylafax/bgfax", "BGFAX_HYLAFAX=/etc/tolvane/bgfax-hylafax.conf",
     "/etc/tolvane/bgfax-hylafax.conf: line 1 is not NAME=VALUE: SERVER localhost, so every "
     "forward fails with 7"},
};

class BgfaxOfAHookStation : public ::testing::TestWithParam<BgfaxCase> {};

TEST_P(BgfaxOfAHookStation, IsNamedWithTheInterpreterAndWhatItNeeds) {
    const BgfaxCase& c = GetParam();
    host::MemoryMachine machine;
    makeStation(machine);
    machine.addProgram("BGFAX.EXE", c.bgfax);
    machine.writeFile("C:\\STATION\\TOLVANE.CFG", goodConfig);
    machine.writeFile("C:\\STATION\\SENDERS.LST", "EOF\r\n");
    HookSettings hook;
    hook.file = "/etc/tolvane/hylafax-rcvd.conf";
    hook.station = "/srv/fax/STATION";
    hook.bridgeSettings = c.bridgeSettings;
    hook.bridgeText = c.bridgeText;
    if (!c.bridgeText) hook.bridgeError = "No such file or directory";
    const auto before = machine.allFiles();

    const Report report = checkStation(machine, &hook);

    const auto has = [&report](const std::string& line) {
        return std::find(report.values.begin(), report.values.end(), line) != report.values.end();
    };
    EXPECT_EQ(report.values.front(),
              "settings: /etc/tolvane/hylafax-rcvd.conf, station /srv/fax/STATION");
    EXPECT_TRUE(has(c.bgfaxLine)) << formatReport(report);
    if (*c.bridgeLine) {
        EXPECT_TRUE(has(c.bridgeLine)) << formatReport(report);
    }
    EXPECT_EQ(report.values.back(), "interpreter: C:\\DOS\\COMMAND.COM (COMSPEC)");
    if (*c.problem) {
        ASSERT_EQ(report.findings.size(), 1u) << formatReport(report);
        EXPECT_TRUE(report.findings[0].fails);
        EXPECT_TRUE(report.findings[0].text.starts_with(c.problem)) << report.findings[0].text;
    } else {
        EXPECT_TRUE(report.runWouldWork()) << formatReport(report);
    }
    EXPECT_EQ(machine.allFiles(), before);
}

INSTANTIATE_TEST_SUITE_P(StationCheck, BgfaxOfAHookStation, ::testing::ValuesIn(bgfaxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the hook's settings, neither BGFAX nor the interpreter is named,
// as before.
TEST(StationCheck, WithoutHookSettingsNeitherBgfaxNorTheInterpreterIsNamed) {
    host::MemoryMachine machine;
    makeStation(machine);
    machine.writeFile("C:\\STATION\\TOLVANE.CFG", goodConfig);
    machine.writeFile("C:\\STATION\\SENDERS.LST", "EOF\r\n");
    const Report report = checkStation(machine);
    EXPECT_EQ(report.values.front(), "TOLVANE.CFG: C:\\STATION\\TOLVANE.CFG");
    for (const std::string& line : report.values)
        EXPECT_FALSE(line.starts_with("BGFAX") || line.starts_with("interpreter")) << line;
}

// The hook's settings from real files: its own keys stay out of the
// environment, and the bridge's settings are read, or why not is told.
TEST(StationCheck, HookSettingsAreReadAsTheHookReadsThem) {
    namespace fs = std::filesystem;
    const test::TempFolder folder("tlv.");
    const fs::path& root = folder.path();
    const auto write = [&root](const std::string& name, const std::string& text) {
        std::ofstream(root / name, std::ios::binary) << text;
        return (root / name).string();
    };
    const std::string bridgeFile = write("bridge.conf", "SERVER=localhost\n");
    fs::create_directory(root / "folder");
    struct Case {
        std::string bridgeSettings;
        bool readable;
    };
    for (const Case& c : {Case{bridgeFile, true}, Case{(root / "missing.conf").string(), false},
                          Case{(root / "folder").string(), false}}) {
        const std::string file =
            write("hook.conf", "# the hook\nSTATION=/srv/fax/STATION\nDOSDRIVES = C=/srv/fax\n"
                               "LOG=/tmp/x.log\nFAXRCVD=bin/faxrcvd\nBGFAX_HYLAFAX=" +
                                   c.bridgeSettings + "\nPATH=/a:/b\nFAXRCVD_SCREENED=yes\n");
        std::string error;
        const std::optional<HookSettings> hook = readHookSettings(file, error);
        ASSERT_TRUE(hook) << error;
        EXPECT_EQ(hook->file, file);
        EXPECT_EQ(hook->station, "/srv/fax/STATION");
        const std::vector<std::pair<std::string, std::string>> environment{
            {"DOSDRIVES", "C=/srv/fax"}, {"BGFAX_HYLAFAX", c.bridgeSettings}, {"PATH", "/a:/b"}};
        EXPECT_EQ(hook->environment, environment);
        EXPECT_EQ(hook->bridgeSettings, c.bridgeSettings);
        EXPECT_EQ(hook->bridgeText.has_value(), c.readable) << c.bridgeSettings;
        EXPECT_EQ(hook->bridgeError.empty(), c.readable) << hook->bridgeError;
    }
    // How the hook screens by the caller's number, and settings for it that
    // the hook cannot go by.
    struct CallerCase {
        const char* settings;
        const char* line;
        const char* warning;
    };
    for (const CallerCase& c : {
             CallerCase{"",
                        "caller number: CallID value 1 (CALLER_NUMBER_FIELD), screened with "
                        "the TSI",
                        ""},
             CallerCase{"CALLER_NUMBER_FIELD=2\n",
                        "caller number: CallID value 2 (CALLER_NUMBER_FIELD), screened with the "
                        "TSI",
                        ""},
             CallerCase{"SCREEN_CALLER_NUMBER=no\nCALLER_NUMBER_FIELD=x\n",
                        "caller number: not screened (SCREEN_CALLER_NUMBER=no)",
                        "CALLER_NUMBER_FIELD=x names no CallID value, so the hook screens by the "
                        "TSI alone: "},
             CallerCase{"CALLER_NUMBER_FIELD=0\n", "", "CALLER_NUMBER_FIELD=0 names no CallID"},
             CallerCase{"SCREEN_CALLER_NUMBER=off\n",
                        "caller number: CallID value 1 (CALLER_NUMBER_FIELD), screened with the "
                        "TSI",
                        "SCREEN_CALLER_NUMBER=off is neither yes nor no: the hook takes it as yes"},
         }) {
        SCOPED_TRACE(c.settings);
        std::string error;
        const std::optional<HookSettings> hook =
            readHookSettings(write("hook.conf", std::string("STATION=/s\n") + c.settings), error);
        ASSERT_TRUE(hook) << error;
        EXPECT_TRUE(hook->environment.empty());
        EXPECT_EQ(hook->callerScreening, c.line);
        if (*c.warning) {
            ASSERT_EQ(hook->callerWarnings.size(), 1u);
            EXPECT_TRUE(hook->callerWarnings[0].starts_with(c.warning)) << hook->callerWarnings[0];
        } else {
            EXPECT_TRUE(hook->callerWarnings.empty());
        }
    }

    std::string error;
    EXPECT_FALSE(readHookSettings((root / "none.conf").string(), error));
    EXPECT_NE(error.find("cannot read the settings"), std::string::npos) << error;
    write("bad.conf", "STATION /srv\n");
    EXPECT_FALSE(readHookSettings((root / "bad.conf").string(), error));
    EXPECT_NE(error.find("line 1 is not NAME=VALUE"), std::string::npos) << error;
}

// The fax user's mail, which cron's mail of a failed dispatch is, goes
// nowhere without MAILTO when the user has no home folder (uucp on
// Debian): a warning, never a problem. Either one is enough.
TEST(StationCheck, MailWithNoHomeFolderAndNoMailtoIsAWarning) {
    struct Case {
        MailFacts facts;
        bool warns;
    };
    for (const Case& c :
         {Case{{"uucp", "/var/spool/uucp", false, ""}, true}, Case{{"", "", false, ""}, true},
          Case{{"uucp", "/var/spool/uucp", false, "root"}, false},
          Case{{"uucp", "/var/spool/uucp", true, ""}, false}}) {
        const std::optional<Finding> warning = mailWarning(c.facts);
        ASSERT_EQ(warning.has_value(), c.warns) << c.facts.user << " " << c.facts.home;
        if (!warning) continue;
        EXPECT_FALSE(warning->fails);
        EXPECT_NE(warning->text.find("MAILTO is not set"), std::string::npos) << warning->text;
    }
    EXPECT_EQ(mailWarning({"uucp", "/var/spool/uucp", false, ""})->text,
              "mail to uucp is not delivered: uucp has no home folder (/var/spool/uucp does not "
              "exist) and MAILTO is not set, so cron's mail of a failed dispatch (and the fax "
              "server's notices to uucp) waits in the mail queue: set MAILTO=root in uucp's "
              "crontab (the example's crontab does), or send uucp's mail on (uucp: root in "
              "/etc/aliases)");
    EXPECT_NE(mailWarning({"", "", false, ""})
                  ->text.find("this user has no home folder (HOME is not set)"),
              std::string::npos);
}

} // namespace
} // namespace tolvane::check
