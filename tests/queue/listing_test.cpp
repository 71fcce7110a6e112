// The queue as tolvane-queue lists it, for the operator and as JSON, on a
// station in memory.
#include "hylafax/hook_log.h"
#include "queue_station.h"

#include <gmock/gmock.h>

namespace tolvane::queue::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What the listing must say after aDayOfFailures(), shared by the tests below that compare it
// whole. The faxes come grouped as held, failed, not forwarded, so their log lines run 3, 2, 1
// rather than in log order. The held one has no sender here because its HELD line gives none; a
// change to the fixture's log or file sizes has to be carried over to this text.
const std::string dayListing =
    "fax folder C:\\BGFAX\\FAX, log C:\\STATION\\TOLVANE.LOG\n"
    "held          FAX0007.REC          20 bytes  held since 10:20:00 on 12-22-2026 until "
    "18:00:00 (log line 3)\n"
    "failed        FAX0003.BAD          10 bytes  failed at 19:00:00 on 12-22-2026, ERRORLEVEL 5 "
    "(log line 2)\n"
    "not forwarded FAX0004.FAX          20 bytes  failed at 10:15:00 on 12-22-2026, ERRORLEVEL 5, "
    "from +1 555 0199 (log line 1)\n"
    "1 held, 1 failed, 1 not forwarded; tolvane-queue resend NAME puts a failed or not-forwarded "
    "one back in the queue\n";

TEST_F(QueueStation, AStationWithNothingWaitingListsNothing) {
    const QueueState state = look();
    // With no fax to show, one plain sentence stands in place of the line of counts and the resend
    // hint.
    EXPECT_EQ(formatListing(state), "fax folder C:\\BGFAX\\FAX, log C:\\STATION\\TOLVANE.LOG, "
                                    "not there yet\nnothing held, failed or not forwarded\n");
    // What is absent is null and the keys stay; the empty array closes on the same line, where a
    // filled one puts each fax on its own.
    EXPECT_EQ(formatJson(state),
              "{\"faxFolder\": \"C:\\\\BGFAX\\\\FAX\", \"faxFolderHost\": null, \"log\": "
              "\"C:\\\\STATION\\\\TOLVANE.LOG\", \"logHost\": null, \"logFound\": false, "
              "\"bridgeLog\": null, \"bridgeNote\": null, \"faxes\": []}\n");
}

TEST_F(QueueStation, EachHeldFailedAndNotForwardedFaxIsListedWithItsLogLine) {
    aDayOfFailures();
    // Taken before the look, so that the comparison below would show a file made, changed or
    // removed by the reading or the formatting.
    const auto before = machine.allFiles();
    machine.lockElsewhere(lockPath); // a run that holds the station
    const QueueState state = look();
    EXPECT_EQ(formatListing(state), dayListing);
    EXPECT_EQ(machine.allFiles(), before) << "a look changes nothing";
    EXPECT_EQ(machine.lockWaits(), 0) << "and waits for no run";
    // look() makes \STATION the current directory before it reads; finding it still so afterwards
    // shows that the reading did not leave the station in the fax folder.
    std::string directory;
    machine.currentDirectory('C', directory);
    EXPECT_EQ(directory, "\\STATION");
}

// A held fax's sender, which its HELD line does not name, comes from the
// receive hook's LOG: the last line that says TOLVANE held a fax of that
// name, written no later than the day its queued file was.
TEST_F(QueueStation, AHeldFaxsSenderComesFromTheHooksLog) {
    aDayOfFailures();
    // The text comes from the hook's own handedOverText, so these lines keep in step with what the
    // hook writes; the time of day is the same in all of them, which leaves date, sender, fax and
    // verdict to tell them apart.
    const auto line = [](const std::string& date, const std::string& sender, const std::string& fax,
                         const std::string& verdict) {
        return date + " 10:20:00 tolvane-hylafax-rcvd: " +
               hylafax::handedOverText("recvq/fax000000007.tif", sender, fax, 3, verdict) + "\n";
    };
    // One line should win and three should lose. FAX0007.REC was written on 12-22-2026: OLDER fits
    // but a later fitting line follows it, SCREENED has another verdict, and LATER is dated 12-23,
    // a day after the file. That leaves +1 555 0142. The hook names the fax FAX0007.FAX while the
    // queue has FAX0007.REC, so the match goes across the two extensions.
    const std::string hookLog = line("12-01-2026", "OLDER", "FAX0007.FAX", "held") +
                                line("12-22-2026", "+1 555 0142", "FAX0007.FAX", "held") +
                                line("12-22-2026", "SCREENED", "FAX0007.FAX", "screened") +
                                line("12-23-2026", "LATER", "FAX0007.FAX", "held");
    // look() takes no hook log, so readQueue is called directly and the start-up folder has to be
    // set here first.
    machine.setCurrent('C', "\\STATION");
    const QueueState state = readQueue(machine, {}, hookLog);
    EXPECT_THAT(formatListing(state),
                HasSubstr("held since 10:20:00 on 12-22-2026 until 18:00:00, from +1 555 0142 "
                          "(log line 3)\n"));
    EXPECT_THAT(formatJson(state), HasSubstr("\"sender\": \"+1 555 0142\", \"logLine\": 3"));
    // No line of it: no sender, as without the LOG.
    EXPECT_EQ(formatListing(readQueue(machine, {}, line("12-22-2026", "X", "FAX0008.FAX", "held"))),
              dayListing);
}

TEST_F(QueueStation, TheJsonHoldsTheSameWithEveryKeyInEachFax) {
    aDayOfFailures();
    // Compared as a whole, so the order of the keys counts too. A key that does not apply to a
    // kind is null: a held fax has no errorLevel, a failed one no heldSince. heldSince is put year
    // first, while date keeps the log's month-day-year form.
    EXPECT_EQ(
        formatJson(look()),
        "{\"faxFolder\": \"C:\\\\BGFAX\\\\FAX\", \"faxFolderHost\": null, \"log\": "
        "\"C:\\\\STATION\\\\TOLVANE.LOG\", \"logHost\": null, \"logFound\": true, \"bridgeLog\": "
        "null, \"bridgeNote\": null, \"faxes\": [\n"
        "  {\"kind\": \"held\", \"name\": \"FAX0007.REC\", \"queueName\": \"FAX0007.REC\", "
        "\"bytes\": 20, \"heldUntil\": \"18:00:00\", \"heldSince\": \"2026-12-22T10:20:00\", "
        "\"time\": null, \"date\": null, "
        "\"errorLevel\": null, \"sender\": null, \"logLine\": 3, \"caution\": null, "
        "\"reason\": null, \"job\": null, \"reasonLine\": null},\n"
        "  {\"kind\": \"failed\", \"name\": \"FAX0003.BAD\", \"queueName\": \"FAX0003.REC\", "
        "\"bytes\": 10, \"heldUntil\": null, \"heldSince\": null, \"time\": \"19:00:00\", "
        "\"date\": \"12-22-2026\", "
        "\"errorLevel\": 5, \"sender\": null, \"logLine\": 2, \"caution\": null, "
        "\"reason\": null, \"job\": null, \"reasonLine\": null},\n"
        "  {\"kind\": \"notForwarded\", \"name\": \"FAX0004.FAX\", \"queueName\": "
        "\"FAX0004.REC\", \"bytes\": 20, \"heldUntil\": null, \"heldSince\": null, \"time\": "
        "\"10:15:00\", \"date\": "
        "\"12-22-2026\", \"errorLevel\": 5, \"sender\": \"+1 555 0199\", \"logLine\": 1, "
        "\"caution\": null, \"reason\": null, \"job\": null, \"reasonLine\": null}\n"
        "]}\n");
}

// Since when a held fax waits: the time its queued file was last written,
// as the directory entry keeps it (to two seconds), not the clock of the
// look; a file written again (a resend) waits since then.
TEST_F(QueueStation, AHeldFaxWaitsSinceItsQueuedFileWasWritten) {
    // An odd second on purpose: 08:00:01 is kept as 08:00:00 in steps of two seconds, which the
    // checks on the second and on the listing rely on.
    setTime(8, 0, 1);
    queue("FAX0001.REC");
    logLine("FAX FAX0001.REC HELD UNTIL 18:00:00");
    // The clock moves on between the writing and the look; a listing that took its time from the
    // clock would say 09:30:00.
    setTime(9, 30, 0);
    QueueState state = look();
    ASSERT_EQ(state.faxes.size(), 1u);
    ASSERT_TRUE(state.faxes[0].since);
    EXPECT_EQ(state.faxes[0].since->hour, 8);
    EXPECT_EQ(state.faxes[0].since->second, 0);
    EXPECT_THAT(formatListing(state), HasSubstr("\nheld          FAX0001.REC          10 bytes  "
                                                "held since 08:00:00 on 12-22-2026 until 18:00:00 "
                                                "(log line 1)\n"));
    EXPECT_THAT(formatJson(state), HasSubstr("\"heldSince\": \"2026-12-22T08:00:00\""));

    // The clock is set before the file is written again, since the writing stamps it: 07:04:59 on
    // the next day becomes 07:04:58. No new HELD line is logged, so the hold time still comes from
    // the old one.
    machine.setClock(host::DateTime{2026, 12, 23, 7, 4, 59, 0});
    queue("FAX0001.REC");
    state = look();
    EXPECT_THAT(formatListing(state), HasSubstr("held since 07:04:58 on 12-23-2026 until"));
    EXPECT_THAT(formatJson(state), HasSubstr("\"heldSince\": \"2026-12-23T07:04:58\""));
}

// Without a log, a queued file and the marks are listed for what they
// are; other names and files tolvane does not see are not.
TEST_F(QueueStation, WithoutTheLogOnlyTheNamesTellAndHiddenFilesAreNotListed) {
    queue("FAX0001.REC");
    // Of these, .BAD and .B07 count as marks of a failed fax; .B00, .BAX and .B7 do not.
    // FAX0006.FAX is left out because it takes a log line to tell a fax that was not forwarded
    // from any other fax file.
    for (const char* name :
         {"FAX0002.BAD", "FAX0002.B07", "FAX0002.B00", "FAX0002.BAX", "FAX0002.B7", "FAX0006.FAX"})
        queue(name);
    machine.writeFile(inFax("FAX0005.REC"), "hidden", {false, true, false});
    machine.writeFile(inFax("FAX0005.BAD"), "system", {false, false, true});
    // B07 stands before BAD although it was written after it, so the order is not that of
    // creation. Both carry a caution, as no log line ties them to this station, and still count
    // among the failed.
    EXPECT_EQ(formatListing(look()),
              "fax folder C:\\BGFAX\\FAX, log C:\\STATION\\TOLVANE.LOG, not there yet\n"
              "held          FAX0001.REC          10 bytes  held since 10:15:00 on 12-22-2026, no "
              "HELD line in the log\n"
              "failed        FAX0002.B07          10 bytes  no FAILED line in the log\n"
              "  not to be resent: the log has no line that kept a fax as FAX0002.B07, so it may "
              "be no fax of this station: look at it, and should it go, rename it by hand (mv "
              "FAX0002.B07 FAX0002.REC)\n"
              "failed        FAX0002.BAD          10 bytes  no FAILED line in the log\n"
              "  not to be resent: the log has no line that kept a fax as FAX0002.BAD, so it may "
              "be no fax of this station: look at it, and should it go, rename it by hand (mv "
              "FAX0002.BAD FAX0002.REC)\n"
              "1 held, 2 failed, 0 not forwarded; tolvane-queue resend NAME puts a failed or "
              "not-forwarded one back in the queue\n");
}

TEST_F(QueueStation, AFaxNotForwardedIsListedOnlyWhileTheLogSaysNothingMoreAndItsFileIsThere) {
    aDayOfFailures();
    // The log line is still there; the missing file alone takes the fax off the list.
    machine.remove(inFax("FAX0004.FAX"));
    EXPECT_THAT(formatListing(look()), Not(HasSubstr("FAX0004")));
    // With the file back, what keeps the fax off the list is the SENT line added next. That line
    // names FAX0004.REC, the queued name, and still settles the failure logged for FAX0004.FAX.
    queue("FAX0004.FAX");
    logLine("FAX FAX0004.REC SENT TO 5551234 AT 10:30:00 On 12-22-2026");
    EXPECT_THAT(formatListing(look()), Not(HasSubstr("FAX0004")));
}

// Where a resend would refuse a fax, the listing says why below it.
TEST_F(QueueStation, AFaxThatCannotBeResentAsThingsStandSaysWhy) {
    aDayOfFailures();
    // This file does two things: it takes the name a resend of FAX0004.FAX would need, and it is
    // itself listed as held, which makes two with FAX0007.REC.
    queue("FAX0004.REC");
    logLine("FAX FAX0003.REC SENT TO 5551234 AT 20:00:00 On 12-22-2026");
    const std::string listing = formatListing(look());
    EXPECT_THAT(listing,
                HasSubstr("\nfailed        FAX0003.BAD          10 bytes  failed at 19:00:00 on "
                          "12-22-2026, ERRORLEVEL 5 (log line 2)\n  not to be resent: the log "
                          "says FAX0003.REC was sent at 20:00:00 on 12-22-2026 (log line 4) "
                          "after FAX0003.BAD was kept, so it may be a copy of what went out"));
    EXPECT_THAT(listing, HasSubstr("from +1 555 0199 (log line 1)\n  not to be resent: its "
                                   "queued name FAX0004.REC is taken"));
    // A caution does not move a fax out of its kind: both still count as failed and not forwarded.
    EXPECT_THAT(listing, HasSubstr("\n2 held, 1 failed, 1 not forwarded;"));
}

TEST_F(QueueStation, ControlBytesOfANameOrSenderAreShownAsQuestionMarks) {
    // The sender is the terminal sequence that clears the screen, which would act on the
    // operator's terminal if it were printed as it is.
    logLine("Fax file FAX0004.FAX received at 10:15:00 on 12-22-2026 from \x1b[2J "
            "was NOT forwarded, sending failed with ERRORLEVEL 5");
    queue("FAX0004.FAX");
    const QueueState state = look();
    ASSERT_EQ(state.faxes.size(), 1u);
    // The state keeps the raw bytes and each format deals with them: the listing puts one question
    // mark for the escape byte and leaves [2J, the JSON escapes it so that a reader gets the same
    // byte value back.
    EXPECT_EQ(state.faxes[0].logged->sender, "\x1b[2J");
    EXPECT_THAT(formatListing(state), HasSubstr(", from ?[2J (log line 1)\n"));
    EXPECT_THAT(formatJson(state), HasSubstr("\"sender\": \"\\u001b[2J\""));
}

TEST(Json, StringsAreEscapedAndAlwaysValidUtf8) {
    const struct {
        std::string text, json;
    } cases[] = {
        {"", "\"\""},
        {"C:\\FAX", "\"C:\\\\FAX\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"\t\r\n\x1f\x7f", "\"\\u0009\\u000d\\u000a\\u001f\\u007f\""},
        {"/ <tag> &", "\"/ <tag> &\""},
        {"caf\xe9", "\"caf\xc3\xa9\""},       // a code page's e acute
        {"\x80\xff", "\"\xc2\x80\xc3\xbf\""}, // the ends of the range
        {"\xc3\xa9", "\"\xc3\x83\xc2\xa9\""}, // bytes, never taken as UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonString(c.text), c.json) << c.text;
}

TEST(ResentLines, EachFaxResentHasALine) {
    // The flag in each resent entry picks the wording: false for a fax renamed back, true for a
    // copy whose original stays. The second list holds a refusal, and the expected text has no
    // line for it.
    const ResendReport report{
        {{"FAX0003.BAD", "FAX0003.REC", false}, {"FAX0004.FAX", "FAX0004.REC", true}},
        {{"FAX0005", "no such fax"}}};
    EXPECT_EQ(formatResent(report),
              "FAX0003.BAD is back in the queue as FAX0003.REC: the next dispatch sends it\n"
              "FAX0004.FAX is in the queue as FAX0004.REC (a copy; FAX0004.FAX stays): the next "
              "dispatch sends it\n");
}

} // namespace
} // namespace tolvane::queue::test
