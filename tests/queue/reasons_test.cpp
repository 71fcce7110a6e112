// The server's reason beside a failed fax: the send bridge's LOG joined to
// the activity log's line that the sending failed, on a station in memory.
#include "queue_station.h"

#include <gmock/gmock.h>

#include <optional>

namespace tolvane::queue {

// gtest finds this by argument-dependent lookup, so it has to stand in Reason's own namespace,
// outside test. A failed comparison of optional reasons then shows the text, job and line instead
// of raw bytes.
void PrintTo(const Reason& reason, std::ostream* out) {
    *out << '"' << reason.text << "\" job " << reason.job << " line " << reason.line;
}

namespace test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A line of the bridge, in the station's fax folder unless told.
std::string bridgeLine(const std::string& time, const std::string& text,
                       const std::string& where = "C:\\BGFAX\\FAX ") {
    // The space after the folder belongs to `where`, so an empty `where` still leaves just one
    // space between the time and the program's name. The line ends in LF alone; a case that wants
    // CR LF puts the CR at the end of its text.
    return "12-22-2026 " + time + " " + where + "bgfax-hylafax: " + text + "\n";
}

// Two seconds before the FAILED line of 19:00:00, so it falls inside that fax's span. It must be
// defined ahead of reasonCases, which copies it while the file's globals are initialised in order.
const std::string noCarrier =
    bridgeLine("18:59:58", "FAX0003.REC to 5551234: failed with 5 (job 12: No carrier detected)");

// One text of the bridge's LOG and what it must give each of the two failed faxes; nullopt means
// that no reason is shown.
struct ReasonCase {
    const char* name;
    std::string bridgeLog;
    std::optional<Reason> failed;       // FAX0003.BAD, kept at 19:00:00 after a line of 10:15:00
    // With no log line before it, nothing bounds its search from below: the last case's 10:14:58
    // counts for it.
    std::optional<Reason> notForwarded; // FAX0004.FAX, at 10:15:00, the log's first line
};

const ReasonCase reasonCases[] = {
    {"the reason found", noCarrier, Reason{"No carrier detected", "12", 1}, std::nullopt},
    {"no line of the fax",
     bridgeLine("18:59:58", "FAX0009.REC to 5551234: failed with 5 (job 12: "
                            "No carrier detected)"),
     std::nullopt, std::nullopt},
    {"an empty log", "", std::nullopt, std::nullopt},
    {"several attempts: the last before the FAILED line",
     bridgeLine("18:50:00", "FAX0003.REC to 5551234: queued as job 11 on the local server") +
         bridgeLine("18:52:00", "FAX0003.REC to 5551234: failed with 2 (job 11: Busy signal "
                                "detected)") +
         bridgeLine("18:55:00", "FAX0003.REC to 5551234: queued as job 12 on the local server") +
         noCarrier +
         bridgeLine("19:00:01", "FAX0003.REC to 5551234: failed with 1 (job 13: No answer from "
                                "remote)"),
     Reason{"No carrier detected", "12", 4}, std::nullopt},
    {"the FAILED line's own second counts",
     bridgeLine("19:00:00", "FAX0003.REC to 5551234: file "
                            "not found"),
     Reason{"file not found", "", 1}, std::nullopt},
    {"before the log's line before it: another sending",
     bridgeLine("10:14:59", "FAX0003.REC to 5551234: failed with 5 (job 9: No carrier detected)"),
     std::nullopt, std::nullopt},
    {"its last word is that it went",
     noCarrier + bridgeLine("18:59:59", "FAX0003.REC to 5551234: sent (job 13)"), std::nullopt,
     std::nullopt},
    {"its last word is a job queued",
     noCarrier + bridgeLine("18:59:59", "FAX0003.REC to 5551234: "
                                        "queued as job 13 on X"),
     std::nullopt, std::nullopt},
    {"another station's fax folder",
     bridgeLine("18:59:58", "FAX0003.REC to 5551234: failed with 5 (job 12: No carrier detected)",
                "C:\\OTHER\\FAX "),
     std::nullopt, std::nullopt},
    {"the folder in other letters, with a host path this machine cannot tell",
     bridgeLine("18:59:58", "FAX0003.REC to 5551234: failed with 5 (job 12: No carrier detected)",
                "c:\\bgfax\\fax (/srv/fax/FAX) "),
     Reason{"No carrier detected", "12", 1}, std::nullopt},
    {"an earlier bridge's line, without the folder",
     bridgeLine("18:59:58", "fax0003.rec to 5551234: failed with 5 (job 12: No carrier detected)",
                ""),
     Reason{"No carrier detected", "12", 1}, std::nullopt},
    {"lines ending in CR LF, among others",
     "12-22-2026 18:00:00 bgfax-hylafax: usage: BGFAX /SEND FILE NUMBER\r\n" +
         bridgeLine("18:59:58", "FAX0003.REC to 5551234: not accepted: could not talk to the "
                                "server\r"),
     Reason{"not accepted: could not talk to the server", "", 2}, std::nullopt},
    {"a fax not forwarded at once",
     bridgeLine("10:14:58", "FAX0004.FAX to 5551234: failed with 5 (job 9: Remote has no T.30 "
                            "capability)") +
         noCarrier,
     Reason{"No carrier detected", "12", 2}, Reason{"Remote has no T.30 capability", "9", 1}},
};

// The station is built once for all cases, which differ just in the LOG handed to look().
TEST_F(QueueStation, AFailedFaxHasTheReasonTheSendBridgeLoggedForItsLastAttempt) {
    aDayOfFailures();
    for (const ReasonCase& c : reasonCases) {
        const QueueState state = look(hylafax::SendLog{"/var/log/bridge.log", c.bridgeLog, ""});
        // Stops before the indexing below if a fax is missing. The order is held, failed, not
        // forwarded, which is the reverse of the activity log's.
        ASSERT_EQ(state.faxes.size(), 3u);
        EXPECT_EQ(state.faxes[0].reason, std::nullopt) << c.name << ": a held fax has none";
        EXPECT_EQ(state.faxes[1].name, "FAX0003.BAD");
        EXPECT_EQ(state.faxes[1].reason, c.failed) << c.name;
        EXPECT_EQ(state.faxes[2].name, "FAX0004.FAX");
        EXPECT_EQ(state.faxes[2].reason, c.notForwarded) << c.name;
        EXPECT_EQ(state.bridgeLog, "/var/log/bridge.log");
        EXPECT_EQ(state.bridgeNote, "");
    }
}

TEST_F(QueueStation, TheReasonStandsBelowItsFaxAndInTheJson) {
    aDayOfFailures();
    const QueueState state = look(hylafax::SendLog{"/var/log/bridge.log", noCarrier, ""});
    // The line breaks and the start of the next entry in the expected text pin the reason directly
    // under its own fax. The two line numbers count in different files: 2 in the station's log, 1
    // in the bridge's.
    EXPECT_THAT(formatListing(state),
                HasSubstr("\nfailed        FAX0003.BAD          10 bytes  failed at 19:00:00 on "
                          "12-22-2026, ERRORLEVEL 5 (log line 2)\n  reason: No carrier detected "
                          "(job 12; send bridge's log line 1)\nnot forwarded "));
    const std::string json = formatJson(state);
    EXPECT_THAT(json, HasSubstr("\"logFound\": true, \"bridgeLog\": \"/var/log/bridge.log\", "
                                "\"bridgeNote\": null, \"faxes\": ["));
    // The job is a JSON string, the reason's line a number.
    EXPECT_THAT(json, HasSubstr("\"logLine\": 2, \"caution\": null, \"reason\": \"No carrier "
                                "detected\", \"job\": \"12\", \"reasonLine\": 1"));
    // FAX0004.FAX has no line in this LOG; its keys stay, with null as their value.
    EXPECT_THAT(json, HasSubstr("\"logLine\": 1, \"caution\": null, \"reason\": null, \"job\": "
                                "null, \"reasonLine\": null"));
}

// A LOG that cannot be read: the faxes as they are, and a note why no
// reasons stand beside the failed ones; with nothing failed, no note.
TEST_F(QueueStation, ABridgeLogThatCannotBeReadIsNotedWhereAFaxFailed) {
    // nullopt for the text means unreadable, unlike the empty LOG among the cases above, which was
    // read and gives no note.
    const hylafax::SendLog unreadable{
        "/var/log/bridge.log", std::nullopt,
        "the send bridge's log /var/log/bridge.log cannot be read (Permission denied)"};
    aDayOfFailures();
    QueueState state = look(unreadable);
    ASSERT_EQ(state.faxes.size(), 3u);
    for (const QueuedFax& fax : state.faxes)
        EXPECT_EQ(fax.reason, std::nullopt) << fax.name;
    const std::string listing = formatListing(state);
    // The note stands between the heading and the first fax. The listing adds what follows from
    // it, "so no server's reasons are shown", while the JSON carries the bare note.
    EXPECT_THAT(listing, HasSubstr("TOLVANE.LOG\nnote: the send bridge's log /var/log/bridge.log "
                                   "cannot be read (Permission denied), so no server's reasons "
                                   "are shown\nheld          FAX0007.REC"));
    EXPECT_THAT(formatJson(state),
                HasSubstr("\"bridgeNote\": \"the send bridge's log /var/log/bridge.log cannot be "
                          "read (Permission denied)\""));

    // With both files gone just the held fax is left, though the activity log still tells of the
    // two failures: a fax is listed only while its file is there.
    machine.remove(inFax("FAX0003.BAD"));
    machine.remove(inFax("FAX0004.FAX"));
    state = look(unreadable);
    ASSERT_EQ(state.faxes.size(), 1u);
    // The same unreadable LOG as before, so the note depends on a failed fax being listed, not on
    // the LOG alone.
    EXPECT_EQ(state.bridgeNote, "");
    EXPECT_THAT(formatListing(state), Not(HasSubstr("note:")));
}

} // namespace
} // namespace test
} // namespace tolvane::queue
