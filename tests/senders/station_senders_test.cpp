// tolvane-senders on a station in memory, checked against tolvane's own
// runs: what it writes, the screening reads back exactly; a sender from a
// received fax's log line is listed in one step; refusals and removals of
// what is not there leave the list byte for byte; it waits for the
// station's lock and reads the list only then; a power cut at any point
// leaves the old list or the new one, whole.
#include "senders/station_senders.h"

#include "failure/failure.h"
#include "run/station.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace tolvane::senders {
namespace {

using run::test::faxDir;
using run::test::listPath;
using run::test::lockPath;
using run::test::logPath;
using run::test::recordPath;
using run::test::recordText;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// This is the list the station begins with. The expectations below repeat its first two lines as
// the part an addition must leave alone.
constexpr const char* startingList = "+1 555 0100\r\nJUNKFAX INC\r\nEOF\r\n";

// The edits and tolvane's own runs share one machine in memory, so a list written by add is the
// one the next run() screens with, and a log line written by run() is the one add can take a
// sender from. In these tests run() gives 2 for a fax screened out and 3 for one forwarded.
class SendersStation : public run::test::Station {
  protected:
    // tolvane-senders, started in the start-up folder.
    Result add(std::vector<std::string> ids, std::vector<std::string> fromFaxes = {}) {
        // The edit is given no path to the station, so the current folder is what leads it there.
        // Each helper sets it anew, which lets a test mix edits and runs in any order.
        machine.setCurrent('C', "\\STATION");
        return addSenders(machine, ids, fromFaxes);
    }
    Result remove(std::vector<std::string> ids) {
        machine.setCurrent('C', "\\STATION");
        return removeSenders(machine, ids);
    }
    Result listing() {
        machine.setCurrent('C', "\\STATION");
        return listSenders(machine);
    }
    std::string list() const { return file(listPath); }
    // One line appended to the log, as tolvane writes it (CR LF).
    void logLine(std::string_view line) {
        // writeFile replaces the whole file, so the old text is written again with the new line
        // after it. A log that does not exist reads as "<missing>", and that word must not end up
        // in the file.
        machine.writeFile(logPath, (log() == "<missing>" ? std::string() : log()) +
                                       std::string(line) + "\r\n");
    }

    // A fax whose record text is the one given, and the run that takes it.
    int runFor(std::string_view faxName, const std::string& text) {
        // The fax and its record must both be in place before run(). The record is replaced on
        // each call, so one test can send several faxes in turn.
        machine.writeFile(std::string(faxDir) + "\\" + std::string(faxName), "a fax");
        machine.writeFile(recordPath, "\"1\",\"2\"," + text + "\r\n");
        return run();
    }
};

// Each line gets its own line end, the last one too, so a substring that ends in a newline also
// proves that nothing follows on that line.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// An entry added, then a fax from the sender it names and one from a
// sender that differs from it only in blanks or case: the first is
// screened out (exit code 2), the other forwarded (3). The sender is the
// record's characters 46 to 57, with whatever follows them there.
struct RoundTrip {
    const char* what;
    std::string entry;
    std::string line; // how the list then holds it
    std::string screened;
    std::string forwarded;
    // Text here keeps a sender's trailing blanks from being the end of the record, where they
    // would be lost. The one row that sets it uses "Z".
    std::string after = ""; // record text after the screened sender's columns
};

class RoundTrips : public SendersStation, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTrips, WhatItWritesTheScreeningReadsBackExactly) {
    const RoundTrip& c = GetParam();
    const Result added = add({c.entry});
    ASSERT_EQ(added.exitCode, 0) << joined(added.errors);
    // The whole file is compared, so the entry must stand in its own line just before EOF, quoted
    // only where the row says so.
    EXPECT_EQ(list(), "+1 555 0100\r\nJUNKFAX INC\r\n" + c.line + "EOF\r\n");
    EXPECT_EQ(runFor("FAX0001.FAX", recordText("FAX0001.FAX", c.screened) + c.after), 2)
        << machine.diagnostics();
    EXPECT_THAT(log(), HasSubstr(" was not forwarded\r\n"));
    // The second fax meets the same list, and its record is built without the text in after. A row
    // can therefore use one sender for both faxes and still expect different results.
    EXPECT_EQ(runFor("FAX0002.FAX", recordText("FAX0002.FAX", c.forwarded)), 3)
        << machine.diagnostics();
}

// In the row with blanks at the end, both faxes carry JUNK and eight blanks. With Z behind them
// the blanks count and the fax is screened out; with nothing behind them they are dropped and the
// fax is forwarded. The row of twelve characters shows that a sender one character shorter does
// not match, so an entry is not taken as a prefix.
const RoundTrip roundTrips[] = {
    {"a blank at the start", " JUNK", "\" JUNK\"\r\n", " JUNK", "JUNK"},
    {"none at the start", "JUNK", "JUNK\r\n", "JUNK", " JUNK"},
    {"blanks inside", "A  B", "A  B\r\n", "A  B", "A B"},
    {"letter case", "junk", "junk\r\n", "junk", "JUNK"},
    {"twelve characters", "123456789012", "123456789012\r\n", "123456789012", "12345678901"},
    {"blanks at the end, kept where more of the record follows", "JUNK        ",
     "\"JUNK        \"\r\n", "JUNK        ", "JUNK        ", "Z"},
    {"the empty entry, for faxes with no identifier", "", "\r\n", "", "X"},
};

INSTANTIATE_TEST_SUITE_P(Senders, RoundTrips, ::testing::ValuesIn(roundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.what))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

TEST_F(SendersStation, TheSenderOfAForwardedFaxIsListedInOneStepAndItsNextFaxScreenedOut) {
    receive("FAX0004.FAX", "+1 555 0199");
    // This run has to come first, because it writes the log line that the next step takes the
    // sender from.
    ASSERT_EQ(run(), 3) << machine.diagnostics();
    // The fax is named in small letters and without its extension, and still finds the line for
    // FAX0004.FAX. The answer repeats the name as it was typed.
    const Result added = add({}, {"fax0004"});
    ASSERT_EQ(added.exitCode, 0) << joined(added.errors);
    EXPECT_THAT(joined(added.output),
                HasSubstr("fax0004 came from \"+1 555 0199\" at 10:15:00 on 12-22-2026 (line 1 "
                          "of C:\\STATION\\TOLVANE.LOG)\nadded \"+1 555 0199\"\n"));
    EXPECT_EQ(list(), std::string("+1 555 0100\r\nJUNKFAX INC\r\n+1 555 0199\r\nEOF\r\n"));
    receive("FAX0005.FAX", "+1 555 0199");
    EXPECT_EQ(run(), 2) << machine.diagnostics();
}

TEST_F(SendersStation, AnEntryAlreadyThereIsSaidAndNotAddedAgain) {
    const std::string before = list();
    // The count of syncs is taken before the edit, because a list rewritten with the same bytes
    // would look unchanged; an equal count afterwards shows that no write was made.
    const std::size_t syncs = machine.syncs().size();
    const Result again = add({"JUNKFAX INC", "JUNKFAX INC"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_THAT(again.output, ElementsAre("\"JUNKFAX INC\" is on the list already (entry 2): not "
                                          "added again",
                                          "\"JUNKFAX INC\" is on the list already (entry 2): not "
                                          "added again"));
    EXPECT_EQ(list(), before);
    EXPECT_EQ(machine.syncs().size(), syncs); // nothing written

    // The second NEW is not in the file yet, so it has to be checked against what this same call
    // adds. One line is written, and the exit code stays 0.
    const Result twice = add({"NEW", "NEW"});
    EXPECT_EQ(twice.exitCode, 0);
    EXPECT_EQ(list(), std::string("+1 555 0100\r\nJUNKFAX INC\r\nNEW\r\nEOF\r\n"));
}

TEST_F(SendersStation, ARemovalKeepsTheRestAndOneOfWhatIsNotThereIsSaidWithExitCode1) {
    // JUNKFAX INC ends a line it shares, so its removal takes the comma before it and leaves the
    // line end. The text after EOF, with its 1Ah byte, must come through unchanged.
    senders("+1 555 0100,JUNKFAX INC\r\nOTHER\r\nEOF\r\nkept \x1A as it is");
    const Result removed = remove({"JUNKFAX INC", "NOBODY"});
    EXPECT_EQ(removed.exitCode, 1);
    EXPECT_THAT(joined(removed.errors), HasSubstr("\"NOBODY\" is not on the sender list"));
    EXPECT_THAT(removed.output[0], "removed \"JUNKFAX INC\"");
    EXPECT_EQ(list(), std::string("+1 555 0100\r\nOTHER\r\nEOF\r\nkept \x1A as it is"));
    receive("FAX0001.FAX", "JUNKFAX INC");
    EXPECT_EQ(run(), 3) << machine.diagnostics();

    const std::string before = list();
    // With nothing found there is nothing to report as removed, so the output is empty and the
    // reason stands in the errors alone.
    const Result absent = remove({"NOBODY"});
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_TRUE(absent.output.empty());
    EXPECT_EQ(list(), before);
}

// What tolvane-senders refuses, writing nothing: the list as it was, byte
// for byte, no scratch file left, and a reason.
class Refusal;
// An empty list string means that the file is removed, not that it is empty, so a row cannot
// describe a list of no bytes.
struct RefusalCase {
    const char* what;
    std::string list; // the sender list before ("" for none)
    std::vector<std::string> ids;
    std::vector<std::string> fromFaxes;
    std::string reason;
};

class Refusal : public SendersStation, public ::testing::WithParamInterface<RefusalCase> {};

// Builds the entries S0, S1 and so on, one a line. With eof false it gives either a list without
// its end or the front part of an expected result.
std::string fullList(int entries, bool eof) {
    std::string text;
    for (int i = 0; i < entries; ++i)
        text += "S" + std::to_string(i) + "\r\n";
    return eof ? text + "EOF\r\n" : text;
}

TEST_P(Refusal, LeavesTheListByteForByte) {
    const RefusalCase& c = GetParam();
    if (c.list.empty())
        machine.remove(listPath);
    else
        senders(c.list);
    // Each row gets this line, though only the held fax needs it. It is written before the
    // snapshot, or the log itself would count as a change.
    logLine("FAX FAX0007.FAX HELD UNTIL 18:00:00");
    // The lock file is left out because a refused edit may still touch it in taking the lock.
    // Comparing the other files also shows up a scratch file left behind.
    const auto before = filesBesidesTheLock();
    const Result result = add(c.ids, c.fromFaxes);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(joined(result.errors), HasSubstr(c.reason));
    EXPECT_THAT(joined(result.errors), HasSubstr("nothing was changed"));
    EXPECT_EQ(filesBesidesTheLock(), before);
}

// An addition is all or nothing: GOOD could go in, but the bad entry beside it stops both, and
// with 499 entries A would fit but B would be number 501. A full list without EOF is refused for
// its count, since reading stops at 500 and does not miss the EOF, while two entries without EOF
// cannot be read at all.
const RefusalCase refusalCases[] = {
    {"more than 12 characters",
     startingList,
     {"GOOD", "1234567890123"},
     {},
     "\"1234567890123\" cannot be an entry of the sender list: it is 13 characters long, and a "
     "fax record carries at most 12 of a sender's identifier"},
    {"a comma", startingList, {"A,B"}, {}, "it holds a comma"},
    {"a double quote", startingList, {"A\"B"}, {}, "it holds a double quote"},
    {"a control byte", startingList, {"A\tB"}, {}, "it holds the byte 09h"},
    {"a byte above 7Eh", startingList, {"\xC4RGER"}, {}, "it holds the byte C4h"},
    {"EOF", startingList, {"EOF"}, {}, "EOF ends the list"},
    {"the 501st entry",
     fullList(500, true),
     {"NEW"},
     {},
     "holds 500 entries, and tolvane reads no more than 500: \"NEW\" would be entry 501"},
    {"two past the reach", fullList(499, true), {"A", "B"}, {}, "adding 2 would take it to 501"},
    {"a full list without EOF", fullList(500, false), {"NEW"}, {}, "would be entry 501"},
    {"a list that ends without EOF",
     "A\r\nB\r\n",
     {"NEW"},
     {},
     "cannot be read as tolvane reads it: input past end"},
    {"a list with LF line ends", "A\nB\nEOF\n", {"NEW"}, {}, "cannot be read as tolvane reads it"},
    {"no list", "", {"NEW"}, {}, "cannot be read as tolvane reads it: file not found"},
    {"a fax the log has no line for",
     startingList,
     {},
     {"FAX0099"},
     "the activity log has no line for a received fax FAX0099"},
    {"a held fax, whose line names no sender",
     startingList,
     {},
     {"FAX0007.FAX"},
     "is its hold, which names no sender"},
};

// The prefix Senders is used for the round trips too. The fixture's name is part of the full suite
// name, so the two do not clash.
INSTANTIATE_TEST_SUITE_P(Senders, Refusal, ::testing::ValuesIn(refusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.what))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

TEST_F(SendersStation, TheFiveHundredthEntryGoesInAndIsScreenedOut) {
    // The limit includes the 500th entry: 499 and one more are accepted, and the fax from LAST
    // proves that the screening reads that far.
    senders(fullList(499, true));
    ASSERT_EQ(add({"LAST"}).exitCode, 0);
    EXPECT_EQ(list(), fullList(499, false) + "LAST\r\nEOF\r\n");
    receive("FAX0001.FAX", "LAST");
    EXPECT_EQ(run(), 2) << machine.diagnostics();
}

TEST_F(SendersStation, ItWaitsForTheStationsLockAndReadsTheListOnlyThen) {
    // A run of another edit holds the station, and adds its entry meanwhile.
    machine.lockElsewhere(lockPath, [](host::MemoryMachine& m) {
        m.writeFile(listPath, "+1 555 0100\r\nJUNKFAX INC\r\nTHEIRS\r\nEOF\r\n");
    });
    // An edit that read the list before it had the lock would write back its old copy and lose
    // THEIRS. With the right order, OURS is added after it.
    ASSERT_EQ(add({"OURS"}).exitCode, 0);
    EXPECT_EQ(machine.lockWaits(), 1);
    // The lock is still held when addSenders returns, so the edit does not give it up on its own
    // between writing the list and returning.
    EXPECT_TRUE(machine.holdsLock(lockPath));
    EXPECT_EQ(list(), std::string("+1 555 0100\r\nJUNKFAX INC\r\nTHEIRS\r\nOURS\r\nEOF\r\n"));
}

TEST_F(SendersStation, TheNewListIsOnTheDiskBeforeItTakesTheListsPlaceAndTheFolderAfter) {
    ASSERT_EQ(add({"NEW"}).exitCode, 0);
    const std::vector<std::string>& syncs = machine.syncs();
    // Without this check, a shorter list of syncs would make size() - 2 wrap round and the next
    // line read out of bounds.
    ASSERT_GE(syncs.size(), 2u);
    // The scratch file is synced first, so a cut after the rename cannot leave the list's name on
    // bytes that never reached the disk. The folder is synced last, so that the rename itself
    // lasts.
    EXPECT_EQ(syncs[syncs.size() - 2], "C:\\STATION\\SENDERS.$$$");
    EXPECT_EQ(syncs.back(), "C:\\STATION");
    EXPECT_FALSE(exists("C:\\STATION\\SENDERS.$$$"));
}

TEST_F(SendersStation, AFullDiskFailsTheEditAndLeavesTheListAsItWas) {
    const auto before = filesBesidesTheLock();
    // The new list needs 36 bytes: 13 for each of the two old entries, 5 for NEW and 5 for EOF.
    // Ten free bytes cannot hold it, so the scratch file cannot be completed.
    machine.faults().freeBytes = 10;
    try {
        add({"NEW"});
        ADD_FAILURE() << "the edit did not fail";
    } catch (const failure::Failure& failed) {
        // A full disk comes out as a thrown Failure and not as a Result with exit code 1. It names
        // the scratch file, since that is what was being written.
        EXPECT_EQ(failed.kind, failure::FailureKind::diskFull);
        EXPECT_EQ(failed.detail.dosPath, "C:\\STATION\\SENDERS.$$$");
    }
    EXPECT_EQ(filesBesidesTheLock(), before);
}

// A power cut after any number of the edit's calls, and what the disk
// keeps of what was not synced: the list is the old one or the new one,
// each whole, and once the edit has ended the new one stays.
TEST_F(SendersStation, APowerCutAnywhereLeavesTheOldListOrTheNewOneWhole) {
    const std::string old = startingList;
    const std::string added = "+1 555 0100\r\nJUNKFAX INC\r\n\" NEW\"\r\nEOF\r\n";
    for (const host::PowerLoss loss : {host::PowerLoss::unsynced, host::PowerLoss::sectors}) {
        bool ended = false;
        // Each round lets one more call through before the cut, until the edit gets to its end.
        // The bound of 200 keeps the loop finite should the edit never finish.
        for (std::uint64_t k = 0; !ended && k < 200; ++k) {
            // The old list is put back for each round, because a late cut may already have left
            // the new one in place.
            senders(old);
            machine.faults().powerLoss = loss;
            machine.faults().powerLossSeed = static_cast<std::uint32_t>(k);
            machine.faults().powerCutAfter = k;
            try {
                ended = add({" NEW"}).exitCode == 0;
                // The pending cut is cleared first, so that it cannot strike while the result is
                // being checked. Power is then restored here too, to show that a finished edit
                // depends on nothing still unsynced.
                machine.faults().powerCutAfter.reset();
                machine.restorePower();
                EXPECT_EQ(list(), added) << "the edit ended after " << k << " calls";
            } catch (const host::PowerCut&) {
                machine.restorePower();
                const std::string now = list();
                EXPECT_TRUE(now == old || now == added) << "cut after " << k << " calls: " << now;
            }
        }
        // This fails if the bound ran out first; otherwise the rounds would have shown the cuts
        // but never a completed edit.
        EXPECT_TRUE(ended);
    }
}

TEST_F(SendersStation, TheListingGivesEachEntryWhatTheLogSaysItScreenedOut) {
    // The list holds one sender twice and one entry of 13 characters, so that the listing has to
    // tell a repeated entry and one that can never match from entries that merely have no faxes.
    senders("+1 555 0100\r\n\" JUNK\"\r\nJUNKFAX INC\r\n+1 555 0100\r\n1234567890123\r\nEOF\r\n");
    receive("FAX0001.FAX", " JUNK");
    ASSERT_EQ(run(), 2);
    // The clock moves on between the two faxes from " JUNK", so the listing must pick the later
    // time, 11:30:00, and not the first it finds.
    setTime(11, 30, 0);
    receive("FAX0002.FAX", " JUNK");
    ASSERT_EQ(run(), 2);
    receive("FAX0003.FAX", "JUNK");
    ASSERT_EQ(run(), 3);
    const Result listed = listing();
    EXPECT_EQ(listed.exitCode, 0);
    // The fax from JUNK without the blank was forwarded and is not counted for " JUNK". The total
    // of 5 includes the repeated entry, and entry numbers in the messages count from 1. The words
    // after each entry start in the same column, 17, whatever its length.
    EXPECT_EQ(joined(listed.output),
              "sender list C:\\STATION\\SENDERS.LST: 5 entries before EOF; activity log "
              "C:\\STATION\\TOLVANE.LOG\n"
              "\"+1 555 0100\"   none screened out\n"
              "\" JUNK\"         2 screened out, the last at 11:30:00 on 12-22-2026\n"
              "\"JUNKFAX INC\"   none screened out\n"
              "\"+1 555 0100\"   again (entry 1 screens this sender first)\n"
              "\"1234567890123\" never screens a fax out: it is 13 characters long, and a fax "
              "record carries at most 12 of a sender's identifier\n"
              "5 entries, 2 faxes screened out by them in the log\n");
}

TEST_F(SendersStation, TheListingOfAListTheScreeningCannotReadSaysSo) {
    // The two entries have no EOF after them and do not fill the reach of 500, so the listing
    // gives the reason with exit code 1 and does not pass them off as a working list.
    senders("A\r\nB\r\n");
    const Result listed = listing();
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_THAT(joined(listed.errors), HasSubstr("cannot be read as tolvane reads it"));
}

} // namespace
} // namespace tolvane::senders
