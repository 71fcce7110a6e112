// A fax station for real: the built tolvane, its scripts run by the built
// tolvane-command, faxes "sent" by the built bgfax. Each test receives a
// fax the way the fax program does and follows it through one or two runs.
#include "real_station.h"
#include "station_checks.h"

#include <ostream>

namespace tolvane::e2e {
namespace {

const std::string listed = "JUNKFAX INC";
const std::string unlisted = "+1 555 0199"; // blanks inside, none at the ends
const std::string faxName = "FAX0001.FAX";  // all 11 columns of the record's name

class BuiltStation : public RealStation {
  protected:
    std::vector<std::string> logLines() const { return linesOf(read("STATION/TOLVANE.LOG")); }
    std::vector<Sending> sendings() const { return sendingsIn(read("FAX/BGFAX.TRN")); }
    static std::string shown(const RedirectedResult& r) {
        return "stdout:\n" + r.output + "\nstderr:\n" + r.errors;
    }
};

// A new fax, received and handled in one run: screened out, forwarded, or
// forwarded with a sending that fails. The fax file itself is left alone
// each time, the record and the script are gone, and the log has the one
// line of the fax.
struct NewFax {
    const char* name;
    std::string sender;
    std::vector<std::string> extraEnvironment;
    int exitCode;
    std::vector<std::string> shows; // texts of the output
    std::string logEnding;          // of the received line
    bool screenedOut;               // nothing sent, no script written anywhere, no copy kept
    bool forwarded;                 // one sending of the fax itself, to 5551234
};

void PrintTo(const NewFax& c, std::ostream* out) {
    *out << c.name;
}

class NewFaxes : public BuiltStation, public ::testing::WithParamInterface<NewFax> {};

TEST_P(NewFaxes, AreHandledInOneRun) {
    const NewFax& c = GetParam();
    receive(faxName, c.sender);
    const std::string fax = read("FAX/" + faxName);
    extraEnvironment = c.extraEnvironment;

    const RedirectedResult run = runTolvane();

    EXPECT_EQ(run.exitCode, c.exitCode) << shown(run);
    for (const std::string& text : c.shows)
        EXPECT_NE(run.output.find(text), std::string::npos) << text << shown(run);
    EXPECT_EQ(read("FAX/" + faxName), fax) << "the fax file stays";
    EXPECT_FALSE(exists("FAX/NEWFAX.DAT"));
    EXPECT_FALSE(exists("FAX/SEND.BAT"));
    if (c.screenedOut) {
        EXPECT_FALSE(exists("STATION/SEND.BAT"));
        EXPECT_TRUE(sendings().empty()) << read("FAX/BGFAX.TRN");
        EXPECT_FALSE(exists("FAX/S0000001.SNT"));
    }
    if (c.forwarded) {
        const auto sent = sendings();
        ASSERT_EQ(sent.size(), 1u) << read("FAX/BGFAX.TRN");
        EXPECT_EQ(sent[0].file, faxName);
        EXPECT_EQ(sent[0].destination, "5551234");
        EXPECT_EQ(sent[0].result, "0");
        EXPECT_EQ(read("FAX/" + sent[0].copy), fax); // what went out is the fax, byte for byte
    }
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u) << read("STATION/TOLVANE.LOG");
    EXPECT_TRUE(matches(lines[0], receivedLine(faxName, c.sender, c.logEnding))) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Received, NewFaxes,
    ::testing::Values(NewFax{"AListedSenderIsLoggedAndDroppedWithoutSending",
                             listed,
                             {},
                             2,
                             {"MATCH DETECTED\r\n", "EXITING WITH ERRORLEVEL 2"},
                             " was not forwarded",
                             true,
                             false},
                      // The interpreter echoes the script's line as it runs it.
                      NewFax{"AnUnlistedSenderIsForwardedAtOnce",
                             unlisted,
                             {},
                             3,
                             {"NO MATCH DETECTED\r\n",
                              "C:\\FAX>BGFAX /SEND FAX0001.FAX     5551234\r\n",
                              "EXITING WITH ERRORLEVEL 3"},
                             " was forwarded ",
                             false,
                             true},
                      NewFax{"AFailedSendingOfANewFaxIsLoggedAsNotForwarded",
                             unlisted,
                             {"BGFAX_OUTCOMES=3"},
                             4,
                             {"EXITING WITH ERRORLEVEL 4"},
                             " was NOT forwarded, sending failed with ERRORLEVEL 3",
                             false,
                             false}),
    [](const auto& info) { return std::string(info.param.name); });

// A fax held before the hold time, then sent by a later run past it: the
// first attempt fails with a code worth retrying, the second goes through.
TEST_F(BuiltStation, AHeldFaxWaitsInTheQueueAndALaterRunSendsItWithARetry) {
    configure("24:00:00", "Y"); // no clock text reaches it
    receive(faxName, unlisted);
    const std::string fax = read("FAX/" + faxName);

    const RedirectedResult held = runTolvane();

    EXPECT_EQ(held.exitCode, 3) << shown(held);
    EXPECT_NE(held.output.find("Please consider supporting the SHAREWARE concept"),
              std::string::npos)
        << shown(held);
    EXPECT_EQ(read("FAX/FAX0001.REC"), fax);
    EXPECT_FALSE(exists("FAX/NEWFAX.DAT"));
    EXPECT_FALSE(exists("FAX/SEND.BAT"));
    EXPECT_FALSE(exists("FAX/NAME.BAT"));
    EXPECT_TRUE(sendings().empty()) << read("FAX/BGFAX.TRN");
    ASSERT_EQ(logLines(), std::vector<std::string>{"FAX " + faxName + " HELD UNTIL 24:00:00"})
        << read("STATION/TOLVANE.LOG");

    configure("00:00:00", "Y"); // every clock text is past it
    extraEnvironment = {"BGFAX_OUTCOMES=2,0"};
    const RedirectedResult dispatched = runTolvane();

    EXPECT_EQ(dispatched.exitCode, 3) << shown(dispatched);
    for (const char* text :
         {"Time to wake up and goto work\r\n", "NOTHING TO SEND\r\n", "EXITING WITH ERRORLEVEL 3"})
        EXPECT_NE(dispatched.output.find(text), std::string::npos) << text << shown(dispatched);
    const auto sent = sendings();
    ASSERT_EQ(sent.size(), 2u) << read("FAX/BGFAX.TRN");
    for (const Sending& s : sent) {
        EXPECT_EQ(s.file, "FAX0001.REC");
        EXPECT_EQ(s.destination, "5551234");
    }
    EXPECT_EQ(sent[0].result, "2");
    EXPECT_EQ(sent[0].copy, "-");
    EXPECT_EQ(sent[1].result, "0");
    EXPECT_EQ(read("FAX/" + sent[1].copy), fax);
    // The mark of the failed attempt goes with the fax that the retry sent.
    EXPECT_FALSE(exists("FAX/FAX0001.BAD"));
    EXPECT_FALSE(exists("FAX/FAX0001.REC"));
    EXPECT_FALSE(exists("FAX/SEND.BAT"));
    EXPECT_EQ(read("FAX/" + faxName), fax);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u) << read("STATION/TOLVANE.LOG");
    EXPECT_TRUE(matches(lines[1], dispatchedLine("FAX0001.REC"))) << lines[1];
}

// A fax whose sending keeps failing is tried twice, not forever: the retry
// script ends once the fax's own failure mark is there. The fax leaves the
// queue kept whole as its mark, the log says so, and the run ends with 4.
TEST_F(BuiltStation, AQueuedFaxThatNeverGoesThroughIsTriedTwiceAndKeptAsItsMark) {
    write("FAX/FAX0002.REC", "a fax that will not go\r\n");
    extraEnvironment = {"BGFAX_OUTCOMES=3"};

    const RedirectedResult run = runTolvane(90s);

    EXPECT_EQ(run.exitCode, 4) << shown(run);
    EXPECT_NE(run.output.find("EXITING WITH ERRORLEVEL 4"), std::string::npos) << shown(run);
    const auto sent = sendings();
    ASSERT_EQ(sent.size(), 2u) << read("FAX/BGFAX.TRN");
    for (const Sending& s : sent) {
        EXPECT_EQ(s.file, "FAX0002.REC");
        EXPECT_EQ(s.result, "3");
    }
    EXPECT_EQ(read("FAX/FAX0002.BAD"), "a fax that will not go\r\n");
    EXPECT_FALSE(exists("FAX/FAX0002.REC"));
    EXPECT_FALSE(exists("FAX/SEND.BAT"));
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u) << read("STATION/TOLVANE.LOG");
    EXPECT_TRUE(matches(lines[0], keptLine("FAX0002.REC", "FAX0002.BAD", 3))) << lines[0];
}

// Three queued faxes whose sending fails: none is lost, none is logged as
// sent, each is kept whole as its own mark with a line that says why, and
// the run ends with 4.
struct FailedDispatch {
    const char* name;
    const char* outcomes;    // BGFAX_OUTCOMES
    bool failingInterpreter; // COMSPEC is a program that only exits with 1
    std::size_t attempts;    // of the fax line in all
    int status;              // in the log lines
};

void PrintTo(const FailedDispatch& c, std::ostream* out) {
    *out << c.name;
}

class FailedDispatches : public BuiltStation,
                         public ::testing::WithParamInterface<FailedDispatch> {};

TEST_P(FailedDispatches, KeepEveryFaxAsItsMark) {
    const FailedDispatch& c = GetParam();
    const std::vector<std::string> names = {"FAX0001", "FAX0002", "FAX0003"};
    for (const std::string& name : names)
        write("FAX/" + name + ".REC", "queued " + name + "\r\n");
    extraEnvironment = {std::string("BGFAX_OUTCOMES=") + c.outcomes};
    if (c.failingInterpreter) extraEnvironment.push_back("COMSPEC=/bin/false");

    const RedirectedResult run = runTolvane(90s);

    EXPECT_EQ(run.exitCode, 4) << shown(run);
    EXPECT_NE(run.output.find("EXITING WITH ERRORLEVEL 4"), std::string::npos) << shown(run);
    EXPECT_EQ(sendings().size(), c.attempts) << read("FAX/BGFAX.TRN");
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), names.size()) << read("STATION/TOLVANE.LOG");
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(read("FAX/" + names[i] + ".BAD"), "queued " + names[i] + "\r\n");
        EXPECT_FALSE(exists("FAX/" + names[i] + ".REC"));
        EXPECT_TRUE(matches(lines[i], keptLine(names[i] + ".REC", names[i] + ".BAD", c.status)))
            << lines[i];
    }
    EXPECT_FALSE(exists("FAX/SEND.BAT"));
}

INSTANTIATE_TEST_SUITE_P(Dispatch, FailedDispatches,
                         ::testing::Values(FailedDispatch{"FatalError", "5", false, 3, 5},
                                           FailedDispatch{"EveryAttemptFails", "2", false, 6, 2},
                                           FailedDispatch{"InterpreterFails", "0", true, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tolvane::e2e
