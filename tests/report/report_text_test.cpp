// What tolvane-report prints and draws, and its command line.
#include "hylafax/hook_log.h"
#include "report/command_line.h"
#include "report/report_text.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace tolvane::report {
namespace {

using namespace std::string_literals;

const std::string sampleLog =
    "FAX FAX0007.FAX HELD UNTIL 07:00:00\r\n"
    "Fax file FAX0001.FAX received at 08:01:02 on 12-23-2026 from JUNKFAX INC was not forwarded\r\n"
    "Fax file FAX0002.FAX received at 09:11:00 on 12-23-2026 from +1 555 0199 was forwarded \r\n"
    "FAX FAX0003.REC SENT TO 5551234 AT 07:05:01 On 12-24-2026\r\n"
    "FAX FAX0004.REC FAILED, KEPT AS FAX0004.B01, ERRORLEVEL 2 AT 07:05:09 On 12-24-2026\r\n"
    "Fax file FAX0005.FAX received at 10:00:00 on 12-24-2026 from ACME   was NOT forwarded, "
    "sending failed with ERRORLEVEL 3\r\n"
    "Disk Full......Free some disk space\r\n"
    "Fax file FAX0008.FAX received at 11:\x1b[2J\r\n"s +
    std::string(6, '\0');

// The HELD line has no date and stands first, so it goes to the 23rd, the day of the next dated
// line. That day has 3 received: 1 screened out, 1 forwarded, 1 held. On the 24th the fax not
// forwarded is the 1 received; the sent and the failed .REC come from the queue and are not added
// to it. The escape byte is printed as \x1B, so that showing a damaged line cannot drive the
// terminal.
TEST(FormatReport, ARowADayTheListsAndWhatWasNotRead) {
    const std::string expected =
        "Activity log C:\\FAX\\TOLVANE.LOG: 9 lines\n"
        "\n"
        "day         received  screened out  forwarded  not forwarded  held  sent  failed\n"
        "12-23-2026         3             1          1              0     1     0       0\n"
        "12-24-2026         1             0          0              1     0     1       1\n"
        "total              4             1          1              1     1     1       1\n"
        "\n"
        "Senders screened out most:\n"
        "       1  \"JUNKFAX INC\"\n"
        "Unlisted senders seen most (forwarded or not forwarded; candidates for the sender "
        "list):\n"
        "       1  \"+1 555 0199\"\n"
        "       1  \"ACME  \"\n"
        "Held faxes whose sender is not known: 1 (the HELD line names none, and no receive "
        "hook's LOG was there to read)\n"
        "\n"
        "Runs that failed, by the message they wrote:\n"
        "       1  Disk Full......Free some disk space\n"
        "\n"
        "NUL bytes passed over (left by a power cut): 6\n"
        "\n"
        "Lines not read (of no form of the log): 1\n"
        "  line 8: Fax file FAX0008.FAX received at 11:\\x1B[2J\n";
    EXPECT_EQ(formatReport(summarize(sampleLog), "C:\\FAX\\TOLVANE.LOG", std::nullopt), expected);
}

// An empty log, a log with nothing on the days asked for, and a lone HELD line. In the second the
// faxes and the failed run drop out with their days, but the NUL bytes and the unreadable line are
// still told, as they belong to no day. In the third no dated line is there to lend the fax a day,
// so it gets the row "no date" and still counts in the total.
TEST(FormatReport, NothingToCount) {
    const std::optional<Day> since = Day{2027, 1, 1};
    const struct {
        std::string log;
        std::optional<Day> since;
        std::string expected;
    } cases[] = {
        {"", std::nullopt,
         "Activity log L: 0 lines\n\nNo fax in the log.\n\nSenders screened out most: none\n"
         "Unlisted senders seen most (forwarded or not forwarded; candidates for the sender "
         "list): none\n"},
        {sampleLog, since,
         "Activity log L: 9 lines, days from 01-01-2027 on\n\nNo fax on those days.\n\n"
         "Senders screened out most: none\n"
         "Unlisted senders seen most (forwarded or not forwarded; candidates for the sender "
         "list): none\n\nNUL bytes passed over (left by a power cut): 6\n\n"
         "Lines not read (of no form of the log): 1\n"
         "  line 8: Fax file FAX0008.FAX received at 11:\\x1B[2J\n"},
        {"FAX A.FAX HELD UNTIL 07:00:00\r\n", std::nullopt,
         "Activity log L: 1 line\n\n"
         "day         received  screened out  forwarded  not forwarded  held  sent  failed\n"
         "no date            1             0          0              0     1     0       0\n"
         "total              1             0          0              0     1     0       0\n\n"
         "Senders screened out most: none\n"
         "Unlisted senders seen most (forwarded or not forwarded; candidates for the sender "
         "list): none\n"},
    };
    // The first day is handed over twice: summarize leaves out what lies before it, and
    // formatReport needs it for the heading and for the choice between "in the log" and "on those
    // days".
    for (const auto& c : cases)
        EXPECT_EQ(formatReport(summarize(c.log, {c.since, 10}), "L", c.since), c.expected);
}

// The 30 days end on the last day in the log and count it: 6 days from 11-25 to 11-30 and 24 in
// December. 10-01 falls outside. Days without a line in the log are in the list as well, so the
// chart has no gaps in its dates.
TEST(ChartDays, TheLastThirtyDaysOfTheLogNoneBeforeSince) {
    std::string log;
    for (const char* date : {"10-01-2026", "11-30-2026", "12-24-2026"})
        log += "FAX F.REC SENT TO 1 AT 07:05:00 On "s + date + "\r\n";
    const Summary summary = summarize(log);
    const std::vector<Day> days = chartDays(summary, std::nullopt);
    ASSERT_EQ(days.size(), 30u);
    EXPECT_EQ(days.front(), (Day{2026, 11, 25}));
    EXPECT_EQ(days.back(), (Day{2026, 12, 24}));
    const std::vector<Day> since = chartDays(summary, Day{2026, 12, 20});
    // From 12-20 to 12-24, both counted: a later first day shortens the list, and the 30 days are
    // not filled up from elsewhere.
    EXPECT_EQ(since.size(), 5u);
    EXPECT_TRUE(chartDays(summarize(""), std::nullopt).empty());
}

TEST(ChartSvg, OneRectAKindADayAndALegend) {
    const std::string svg = chartSvg(summarize(sampleLog), std::nullopt, "A & <B>");
    EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    // The title is free text inside XML, so & and < must be escaped or the chart would not parse.
    EXPECT_NE(svg.find("<title>A &amp; &lt;B&gt;</title>"), std::string::npos);
    const auto count = [&](const std::string& pattern) {
        const std::regex re(pattern);
        return std::distance(std::sregex_iterator(svg.begin(), svg.end(), re),
                             std::sregex_iterator());
    };
    // Three kinds on the 23rd (screened out, forwarded, held) and three on the 24th (not
    // forwarded, sent, failed). A kind with no fax on a day draws no rect, while the legend shows
    // the six kinds whatever the counts.
    EXPECT_EQ(count("<rect class=\"bar\""), 6);
    EXPECT_EQ(count("<rect class=\"legend\""), 6);
    // 30 day labels, though the log covers two days: the days before its first line are drawn
    // empty.
    EXPECT_EQ(count("<text class=\"day\""), 30);
    // Self-contained: nothing it refers to lies outside it.
    EXPECT_EQ(count("href|url\\(|@import"), 0);
}

// The receive hook's LOG: the refusal program's lines of refused calls
// counted a day, beside the received faxes, and the numbers refused most;
// every other line of the LOG passed over.
const std::string hookLog =
    "12-23-2026 08:00:00 tolvane-hylafax-dynconfig: call from \"5550001\" refused on "
    "/dev/ttyIAX0: the number is in the sender list\n"
    "12-23-2026 08:01:02 tolvane-hylafax-rcvd: recvq/fax000000001.tif from \"JUNKFAX INC\" as "
    "FAX0001.TIF: TOLVANE ended with 2, screened\n"
    "12-25-2026 10:00:00 tolvane-hylafax-dynconfig: call from \"+1 555 0100\" refused on "
    "/dev/ttyIAX0: the number is in the sender list\n"
    "12-25-2026 10:05:00 tolvane-hylafax-dynconfig: call from \"5550001\" refused on "
    "/dev/ttyIAX0: the number is in the sender list\n"
    "12-25-2026 10:06:00 tolvane-hylafax-dynconfig: call from \"5550001\" on /dev/ttyIAX0 let "
    "in: cannot read the sender list\n"
    "12-25-2026 10:07:00 tolvane-hylafax-dynconfig: call from \"5550001\" refused on "
    "/dev/ttyIAX0: the number is in the sender list";

TEST(FormatReport, RefusedCallsBesideTheReceivedFaxes) {
    // Four lines count. The one of 10:06 names the same program and number but let the call in,
    // and the tolvane-hylafax-rcvd line is about a fax. The last line has no line end and must
    // count all the same.
    Refusals refusals = summarizeRefusals(hookLog);
    // Set by hand, since summarizeRefusals is given the text and not the path; the report's second
    // line prints it.
    refusals.where = "/var/log/hook.log";
    EXPECT_EQ(refusals.days, (std::map<Day, int>{{Day{2026, 12, 23}, 1}, {Day{2026, 12, 25}, 3}}));
    // Sorted by count, the highest first: 5550001 was refused at 08:00 on the 23rd and at 10:05
    // and 10:07 on the 25th.
    EXPECT_EQ(refusals.numbers, (std::vector<SenderCount>{{"5550001", 3}, {"+1 555 0100", 1}}));
    const std::string log =
        "Fax file FAX0001.TIF received at 08:01:02 on 12-23-2026 from JUNKFAX INC was not "
        "forwarded\r\n"
        "Fax file FAX0002.TIF received at 09:00:00 on 12-24-2026 from ACME was forwarded \r\n";
    // Passing the refusals adds the last column and the list of numbers. 12-25 has no fax in the
    // log and still gets a row, for its 3 refused calls: the rows are the days of both sources
    // together.
    EXPECT_EQ(formatReport(summarize(log), "L", std::nullopt, &refusals),
              "Activity log L: 2 lines\n"
              "Calls refused before they were answered: from the receive hook's LOG "
              "/var/log/hook.log\n\n"
              "day         received  screened out  forwarded  not forwarded  held  sent  failed"
              "  refused\n"
              "12-23-2026         1             1          0              0     0     0       0"
              "        1\n"
              "12-24-2026         1             0          1              0     0     0       0"
              "        0\n"
              "12-25-2026         0             0          0              0     0     0       0"
              "        3\n"
              "total              2             1          1              0     0     0       0"
              "        4\n\n"
              "Senders screened out most:\n       1  \"JUNKFAX INC\"\n"
              "Unlisted senders seen most (forwarded or not forwarded; candidates for the sender "
              "list):\n       1  \"ACME\"\n"
              "Numbers refused most (calls refused before they were answered):\n"
              "       3  \"5550001\"\n       1  \"+1 555 0100\"\n");

    // From a day on; a LOG that could not be read is said, and counts nothing.
    const Refusals since = summarizeRefusals(hookLog, {Day{2026, 12, 24}, 1});
    EXPECT_EQ(since.days, (std::map<Day, int>{{Day{2026, 12, 25}, 3}}));
    // The call of the 23rd is before the first day, which leaves 5550001 with 2. +1 555 0100, with
    // 1, is cut from the list by the limit, but the day's count of 3 above still includes it.
    EXPECT_EQ(since.numbers, (std::vector<SenderCount>{{"5550001", 2}}));
    // A note in place of counts: the report gives the reason after "not known" and leaves out the
    // list of refused numbers.
    Refusals unknown;
    unknown.note = "cannot read /var/log/hook.log: Permission denied";
    EXPECT_EQ(formatReport(summarize(""), "L", std::nullopt, &unknown),
              "Activity log L: 0 lines\n"
              "Calls refused before they were answered: not known, cannot read "
              "/var/log/hook.log: Permission denied\n\n"
              "No fax in the log.\n\nSenders screened out most: none\n"
              "Unlisted senders seen most (forwarded or not forwarded; candidates for the sender "
              "list): none\n");
}

// A day with 6 faxes in and 4 sendings from the queue draws a bar of 6
// split by what became of the faxes, and the queue's 4 beside it: no fax is
// drawn twice, and the scale goes to 6, not 10.
TEST(ChartSvg, TheFaxesInADayAndTheQueuesSendingsAreBarsApart) {
    std::string log;
    for (int i = 0; i < 2; ++i)
        log += "Fax file F.FAX received at 08:00:00 on 12-23-2026 from JUNK was not forwarded\r\n";
    // These lines have no date of their own. Standing among lines of the 23rd they count on that
    // day, so the received bar is 2 screened out and 4 held.
    for (int i = 0; i < 4; ++i)
        log += "FAX F" + std::to_string(i) + ".FAX HELD UNTIL 07:00:00\r\n";
    for (int i = 0; i < 4; ++i)
        log += "FAX G" + std::to_string(i) + ".REC SENT TO 1 AT 08:05:00 On 12-23-2026\r\n";
    const std::string svg = chartSvg(summarize(log), std::nullopt, "T");
    std::map<std::string, int> inBar;
    // Matches the three attributes side by side in this order; a chart that wrote them otherwise
    // would leave the map below empty and fail the comparison.
    const std::regex part("data-bar=\"([a-z]+)\" data-kind=\"([a-z ]+)\" data-count=\"([0-9]+)\"");
    for (auto at = std::sregex_iterator(svg.begin(), svg.end(), part); at != std::sregex_iterator();
         ++at)
        inBar[(*at)[1]] += std::stoi((*at)[3]);
    EXPECT_EQ(inBar, (std::map<std::string, int>{{"queue", 4}, {"received", 6}})) << svg;
    // The top label of the scale. 10 would mean that the received faxes and the queue's sendings
    // had been stacked into one bar.
    EXPECT_NE(svg.find("text-anchor=\"end\">6</text>"), std::string::npos) << svg;
    EXPECT_EQ(svg.find("text-anchor=\"end\">10</text>"), std::string::npos) << svg;
}

// A held fax's sender, which its HELD line does not name, comes from the
// receive hook's LOG line of the same fax on that day (or the day after,
// for one held after midnight): it counts among the unlisted senders, each
// LOG line once. A held fax no line names is said to be of no known sender.
TEST(FormatReport, AHeldFaxsSenderComesFromTheHooksLog) {
    // Writes the line with the hook's own functions and not as a literal, so the test holds the
    // report's reading to what the hook writes. The date is MM-DD-YYYY, cut at 0, 3 and 6.
    const auto hookLine = [](const std::string& date, const std::string& sender,
                             const std::string& fax, int status, const std::string& verdict) {
        host::DateTime at;
        at.month = std::stoi(date.substr(0, 2));
        at.day = std::stoi(date.substr(3, 2));
        at.year = std::stoi(date.substr(6));
        at.hour = 8;
        return hylafax::hookLogLine(
            at, hylafax::receiveHookName,
            hylafax::handedOverText("recvq/fax000000001.tif", sender, fax, status, verdict));
    };
    // Hides the hookLog above within this test. Two lines are of held faxes; the screened one and
    // the line of another form are there to be passed over.
    const std::string hookLog =
        hookLine("12-23-2026", "+1 555 0142", "FAX0001.TIF", 3, "held") +
        hookLine("12-23-2026", "JUNKFAX INC", "FAX0002.TIF", 2, "screened") +
        hookLine("12-24-2026", "+1 555 0143", "FAX0003.TIF", 3, "held") +
        "12-24-2026 08:00:00 tolvane-hylafax-rcvd: some other line\n";
    // The verdict ends where the screening's note begins.
    const std::optional<hylafax::LoggedHandOver> noted = hylafax::parseHandOver(
        "12-23-2026 08:00:00 tolvane-hylafax-rcvd: " +
        hylafax::handedOverText("recvq/fax000000002.tif", "JUNKFAX INC", "FAX0002.TIF", 2,
                                "screened", "the TSI is in the sender list"));
    ASSERT_TRUE(noted);
    EXPECT_EQ(noted->verdict, "screened");
    EXPECT_EQ(noted->sender, "JUNKFAX INC");
    const HeldSenders held = heldSenders(hookLog);
    // Keyed by the fax's name, with a list of day and sender under it, because a name can come
    // back on another day.
    EXPECT_EQ(held, (HeldSenders{{"FAX0001.TIF", {{Day{2026, 12, 23}, "+1 555 0142"}}},
                                 {"FAX0003.TIF", {{Day{2026, 12, 24}, "+1 555 0143"}}}}));
    // The HELD lines follow a fax of 12-23 and so count as that day's. FAX0001.TIF finds its line
    // of the 23rd, FAX0003.TIF the one of the 24th as the day after. The second FAX0001.TIF finds
    // its line used up and is the one of unknown sender.
    const std::string log =
        "Fax file FAX0009.TIF received at 07:00:00 on 12-23-2026 from ACME was forwarded \r\n"
        "FAX FAX0001.TIF HELD UNTIL 07:00:00\r\n"
        // Held after midnight, with no dated line between: its line says the 24th.
        "FAX FAX0003.TIF HELD UNTIL 07:00:00\r\n"
        // The same name again: the LOG's one line of it is taken already.
        "FAX FAX0001.TIF HELD UNTIL 07:00:00\r\n";
    const Summary summary = summarize(log, {std::nullopt, 10, &held});
    EXPECT_EQ(summary.heldSenderUnknown, 1);
    const std::string text = formatReport(summary, "L", std::nullopt);
    // With the hook's LOG at hand the heading says "or held" too, and the reason for the unknown
    // sender is another one than without a LOG. The three senders have 1 each and stand in the
    // order of their text, not of the log: "+" sorts before "A".
    EXPECT_NE(text.find("Unlisted senders seen most (forwarded, not forwarded or held; candidates "
                        "for the sender list):\n"
                        "       1  \"+1 555 0142\"\n"
                        "       1  \"+1 555 0143\"\n"
                        "       1  \"ACME\"\n"
                        "Held faxes whose sender is not known: 1 (the HELD line names none, and "
                        "the receive hook's LOG has no line of it)\n"),
              std::string::npos)
        << text;
}

// parseArguments gives back nothing for a command line it refuses and puts the reason in error.
// Refused are a date in the other order, an option without its value or with an empty one, a
// shortened or unknown option, and a second log. After "--" a word is a log even if it starts with
// dashes, but it still counts as one: "a.log -- b.log" is two.
TEST(CommandLine, Forms) {
    using V = std::vector<std::string>;
    const struct {
        V arguments;
        bool ok;
        std::optional<Day> since;
        std::optional<std::string> svg, log;
        bool help;
    } cases[] = {
        {{}, true, std::nullopt, std::nullopt, std::nullopt, false},
        {{"TOLVANE.LOG"}, true, std::nullopt, std::nullopt, "TOLVANE.LOG", false},
        {{"--since", "12-01-2026", "--svg", "c.svg", "/srv/x.log"},
         true,
         Day{2026, 12, 1},
         "c.svg",
         "/srv/x.log",
         false},
        {{"--since=12-01-2026", "--svg=c.svg"},
         true,
         Day{2026, 12, 1},
         "c.svg",
         std::nullopt,
         false},
        {{"--", "--odd name"}, true, std::nullopt, std::nullopt, "--odd name", false},
        {{"--help"}, true, std::nullopt, std::nullopt, std::nullopt, true},
        {{"--since", "2026-12-01"}, false, {}, {}, {}, false},
        {{"--since"}, false, {}, {}, {}, false},
        {{"--svg="}, false, {}, {}, {}, false},
        {{"--sinc", "12-01-2026"}, false, {}, {}, {}, false},
        {{"-x"}, false, {}, {}, {}, false},
        {{"a.log", "b.log"}, false, {}, {}, {}, false},
        {{"a.log", "--", "b.log"}, false, {}, {}, {}, false},
        {{"--hook-log="}, false, {}, {}, {}, false},
        {{"--hook-log"}, false, {}, {}, {}, false},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::optional<Arguments> parsed = parseArguments(c.arguments, error);
        // front() may not be called on an empty vector, and the first case has no arguments.
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.front();
        ASSERT_EQ(parsed.has_value(), c.ok) << shown << ": " << error;
        if (!parsed) {
            // A refusal without a reason would leave the user with nothing to go by. There are no
            // fields to compare then, so the loop goes on to the next case.
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(parsed->since, c.since) << shown;
        EXPECT_EQ(parsed->svg, c.svg) << shown;
        EXPECT_EQ(parsed->log, c.log) << shown;
        EXPECT_EQ(parsed->help, c.help) << shown;
    }
    std::string error;
    // The value after --hook-log must be taken by the option and not be mistaken for the log, or
    // x.log would be refused as a second one.
    const auto hook = parseArguments(V{"--hook-log", "/var/log/hook.log", "x.log"}, error);
    ASSERT_TRUE(hook) << error;
    EXPECT_EQ(hook->hookLog, "/var/log/hook.log");
    EXPECT_EQ(hook->log, "x.log");
    EXPECT_EQ(parseArguments(V{"--hook-log=h.log"}, error)->hookLog, "h.log");
}

} // namespace
} // namespace tolvane::report
