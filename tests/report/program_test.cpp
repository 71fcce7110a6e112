// The built tolvane-report in a real station: the log that TOLVANE.CFG
// names, found through DOSDRIVES, or a log by host path; its failures; the
// chart file. The log is never changed.
#include "e2e/real_station.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::report {
namespace {

using e2e::built;
using namespace std::chrono_literals;

// A fax screened out on the 23rd, one forwarded on the 24th, and a line of no form of the log. The
// tests lean on this mix: the heading's count of 3 takes in the unreadable line, and the two dates
// let --since part the faxes.
const std::string stationLog =
    "Fax file FAX0001.FAX received at 08:01:02 on 12-23-2026 from JUNKFAX INC was not "
    "forwarded\r\n"
    "Fax file FAX0002.FAX received at 09:11:00 on 12-24-2026 from +1 555 0199 was forwarded \r\n"
    "half a line\r\n";

// The tests write the log and settings into the station's folders first, then run the program on
// them and look at its exit code and its two output streams, which are kept apart.
class ReportProgram : public e2e::RealStation {
  protected:
    // The directory is where the program starts, and so decides whether it finds a TOLVANE.CFG:
    // there is one in STATION and none in FAX. The run gets 30 seconds.
    test::RedirectedResult report(std::vector<std::string> arguments,
                                  const std::string& directory = "STATION") {
        return test::runRedirected(launch(built("tolvane-report"), std::move(arguments), directory),
                                   30s);
    }
};

TEST_F(ReportProgram, ReadsTheLogTheStationNames) {
    write("STATION/TOLVANE.LOG", stationLog);
    const auto r = report({});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    // The log is named twice, by the DOS path that TOLVANE.CFG gives and by the host path it
    // resolves to, so a drive mapped wrongly shows up in the heading.
    const std::string heading = "Activity log C:\\STATION\\TOLVANE.LOG (" + root.string() +
                                "/STATION/TOLVANE.LOG): 3 lines\n";
    EXPECT_TRUE(r.output.starts_with(heading)) << r.output;
    // The columns are received, screened out and forwarded: the one fax of the 23rd was screened
    // out. The blanks are matched too, so a change of column width fails here.
    EXPECT_NE(r.output.find("12-23-2026         1             1          0"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("       1  \"JUNKFAX INC\"\n"), std::string::npos);
    EXPECT_NE(r.output.find("       1  \"+1 555 0199\"\n"), std::string::npos);
    EXPECT_NE(r.output.find("  line 3: half a line\n"), std::string::npos);
    EXPECT_EQ(read("STATION/TOLVANE.LOG"), stationLog);
}

TEST_F(ReportProgram, ALogByItsHostPathAndSince) {
    write("FAX/OLD.LOG", stationLog);
    const std::string path = (root / "FAX/OLD.LOG").string();
    // Started in FAX, where no TOLVANE.CFG stands: a log given by its host path has to do without
    // the station's settings.
    const auto r = report({"--since", "12-24-2026", path}, "FAX");
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    // Still 3 lines, although --since leaves out the fax of the 23rd: the count is of the whole
    // log, not of the days shown.
    EXPECT_TRUE(r.output.starts_with("Activity log " + path + ": 3 lines, days from 12-24-2026 on"))
        << r.output;
    EXPECT_EQ(r.output.find("12-23-2026"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("12-24-2026         1             0          1"), std::string::npos)
        << r.output;
}

// A log that cannot be read fails with what was being done and what to do,
// and nothing on standard output.
// The calls refused before they were answered come from the receive
// hook's LOG: the one its settings name (TOLVANE_HYLAFAX_RCVD), or one
// given; one given that cannot be read fails, one the settings name is
// said not to be known.
TEST_F(ReportProgram, CountsTheRefusedCallsFromTheHooksLog) {
    write("STATION/TOLVANE.LOG", stationLog);
    write("hook.log", "12-24-2026 09:00:00 tolvane-hylafax-dynconfig: call from \"5550001\" "
                      "refused on /dev/ttyIAX0: the number is in the sender list\n");
    write("hook.conf", "STATION=" + (root / "STATION").string() +
                           "\nLOG=" + (root / "hook.log").string() + "\n");
    // The variable holds the path of hook.conf, not its contents, so rewriting that file further
    // down is enough to change the settings of the later runs.
    extraEnvironment = {"TOLVANE_HYLAFAX_RCVD=" + (root / "hook.conf").string()};
    const auto r = report({});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_NE(r.output.find("from the receive hook's LOG " + (root / "hook.log").string() + "\n"),
              std::string::npos)
        << r.output;
    // One received, one forwarded, and the refused call in a last column of its own: it is not
    // added to the received faxes.
    EXPECT_NE(r.output.find("12-24-2026         1             0          1              0     0"
                            "     0       0        1\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Numbers refused most (calls refused before they were answered):\n"
                            "       1  \"5550001\"\n"),
              std::string::npos)
        << r.output;

    // The settings now name a LOG that is not there. That must not cost the operator the report,
    // so the run still ends with 0.
    write("hook.conf", "LOG=" + (root / "no-such.log").string() + "\n");
    const auto unknown = report({});
    EXPECT_EQ(unknown.exitCode, 0) << unknown.errors;
    EXPECT_NE(unknown.output.find("Calls refused before they were answered: not known, cannot "
                                  "read " +
                                  (root / "no-such.log").string()),
              std::string::npos)
        << unknown.output;
    // "refused" at the end of a line is the heading of the extra column; the sentence looked for
    // above goes on after that word. A LOG that is not known thus gives no column, not a column of
    // zeros.
    EXPECT_EQ(unknown.output.find("refused\n"), std::string::npos) << unknown.output;

    // hook.conf still names the missing LOG, so this passes only if the option wins over the
    // settings.
    const auto given = report({"--hook-log", (root / "hook.log").string()});
    EXPECT_EQ(given.exitCode, 0) << given.errors;
    EXPECT_NE(given.output.find("       1  \"5550001\"\n"), std::string::npos) << given.output;
    const auto missing = report({"--hook-log", (root / "no-such.log").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.errors.find("tolvane-report: cannot read the receive hook's LOG "),
              std::string::npos)
        << missing.errors;
}

TEST_F(ReportProgram, ALogThatCannotBeReadFailsClearly) {
    const std::string ownLog = "C:\\STATION\\TOLVANE.LOG";
    // The program ends with 1 where the log or the settings cannot be had, and with 2 where the
    // command line itself is wrong. The text in says is matched as a part of the error output,
    // since the rest may hold paths of this run.
    const struct {
        const char* what;
        std::string logValue; // value 5 of TOLVANE.CFG
        std::vector<std::string> arguments;
        const char* directory;
        int exitCode;
        std::string says;
    } cases[] = {
        {"no log yet",
         ownLog,
         {},
         "STATION",
         1,
         "tolvane-report: cannot read the activity log: opening C:\\STATION\\TOLVANE.LOG ("},
        {"no TOLVANE.CFG here",
         ownLog,
         {},
         "FAX",
         1,
         "run tolvane-report in the station's start-up folder, where TOLVANE.CFG is"},
        {"a log on no drive of DOSDRIVES",
         "Q:\\TOLVANE.LOG",
         {},
         "STATION",
         1,
         "resolving the activity log (value 5 of TOLVANE.CFG)"},
        {"a missing file named",
         ownLog,
         {"/nonexistent/TOLVANE.LOG"},
         "STATION",
         1,
         "tolvane-report: cannot read the activity log: /nonexistent/TOLVANE.LOG: No such file"},
        {"a folder named",
         ownLog,
         {"/"},
         "STATION",
         1,
         "tolvane-report: cannot read the activity log: /: Is a directory"},
        {"a date of the other order",
         ownLog,
         {"--since", "2026-12-24"},
         "STATION",
         2,
         "--since takes a date as the log writes it, MM-DD-YYYY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // TOLVANE.CFG is written anew for each case, so the log on drive Q: of one case does not
        // reach the next.
        configure(test::StationConfig()
                      .set(input::ConfigValue::unused1, "T")
                      .set(input::ConfigValue::activityLog, c.logValue));
        const auto r = report(c.arguments, c.directory);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
        EXPECT_EQ(r.output, "");
    }
}

TEST_F(ReportProgram, WritesTheChartInPlaceOfAnEarlierOne) {
    write("STATION/TOLVANE.LOG", stationLog);
    // Much longer than a small chart: were the old file written over without being cut, x's would
    // be left behind the new text and the check for "</svg>" at the end would fail.
    write("STATION/CHART.SVG", std::string(100000, 'x'));
    const auto r = report({"--svg", "CHART.SVG"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_NE(r.output.find("\nChart of 30 days: CHART.SVG\n"), std::string::npos) << r.output;
    const std::string svg = read("STATION/CHART.SVG");
    EXPECT_TRUE(svg.starts_with("<svg ")) << svg.substr(0, 40);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));

    // A chart that cannot be written fails the run, the report still shown.
    const auto missing = report({"--svg", (root / "NOFOLDER/CHART.SVG").string()});
    // The exit code tells a script that the chart is missing, while standard output still has the
    // report, here known by the sender's name.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.errors.find("cannot write the chart to "), std::string::npos)
        << missing.errors;
    EXPECT_NE(missing.output.find("JUNKFAX INC"), std::string::npos);
    EXPECT_EQ(read("STATION/TOLVANE.LOG"), stationLog);
}

// A real run of tolvane writes the line; the report counts it.
TEST_F(ReportProgram, CountsWhatARealRunLogged) {
    receive("FAX0001.FAX", "JUNKFAX INC");
    // The log is made by this run, so it has to come before the report. It ends with 2, and the
    // fax is then counted as screened out.
    const auto run = runTolvane();
    ASSERT_EQ(run.exitCode, 2) << run.output << run.errors;
    const auto r = report({});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_NE(r.output.find(": 1 line\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("total              1             1          0"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("       1  \"JUNKFAX INC\"\n"), std::string::npos) << r.output;
    // No such section means that the report could read the very line tolvane wrote; a change to
    // the wording on one side alone would show here.
    EXPECT_EQ(r.output.find("Lines not read"), std::string::npos) << r.output;
}

} // namespace
} // namespace tolvane::report
