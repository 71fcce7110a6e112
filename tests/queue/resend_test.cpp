// A failed or not-forwarded fax put back into the queue, on a station in
// memory: what a resend changes, what it refuses and why, and that the
// next dispatch sends the fax once.
#include "queue_station.h"

#include "failure/failure.h"

#include <gmock/gmock.h>

namespace tolvane::queue::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The refusals, each on a morning's station (aDayOfFailures) changed as
// the case says first: the name given, and the reason's words.
class Refusal;
struct RefusalCase {
    const char* what;
    void (*setUp)(Refusal&);
    std::string name;
    std::string reason;
};

class Refusal : public QueueStation, public ::testing::WithParamInterface<RefusalCase> {
  public:
    using QueueStation::logLine;
    using QueueStation::machine;
    using QueueStation::queue;
    using QueueStation::receive;
};

void nothing(Refusal&) {}

const RefusalCase refusals[] = {
    {"no such fax", nothing, "FAX0099",
     "no failed or not-forwarded fax FAX0099 in the fax folder C:\\BGFAX\\FAX: tolvane-queue "
     "lists those there are"},
    {"a held fax", nothing, "FAX0007",
     "FAX0007.REC is in the queue already, and is not a failed fax: the next dispatch sends it"},
    {"a held fax by its queued name", nothing, "fax0007.rec", "FAX0007.REC is in the queue"},
    {"a path", nothing, "C:\\BGFAX\\FAX\\FAX0003.BAD",
     "C:\\BGFAX\\FAX\\FAX0003.BAD is no plain DOS file name"},
    {"a wildcard", nothing, "*.BAD", "*.BAD is no plain DOS file name"},
    {"a device", nothing, "CON.BAD", "CON.BAD is no plain DOS file name"},
    {"no name", nothing, "", " is no plain DOS file name"},
    {"two failed faxes of one name",
     [](Refusal& s) { s.machine.writeFile(inFax("FAX0003.B01"), "an older fax"); }, "FAX0003",
     "FAX0003 stands for more than one fax (FAX0003.B01, FAX0003.BAD): give one of these names"},
    {"the queued name taken", [](Refusal& s) { s.queue("FAX0003.REC"); }, "FAX0003.BAD",
     "its queued name FAX0003.REC is taken in the fax folder: resend it once the fax queued "
     "under that name has gone out (or whatever else holds the name is moved away)"},
    {"the queued name taken by a hidden file",
     [](Refusal& s) {
         s.machine.writeFile(inFax("FAX0003.REC"), "x", {false, true, false});
     },
     "FAX0003", "its queued name FAX0003.REC is taken"},
    {"the queued name taken by a folder",
     [](Refusal& s) { s.machine.makeDirectory(inFax("FAX0003.REC")); }, "FAX0003",
     "its queued name FAX0003.REC is taken"},
    {"a mark kept before its queued name was sent",
     [](Refusal& s) { s.logLine("FAX FAX0003.REC SENT TO 5551234 AT 20:00:00 On 12-22-2026"); },
     "FAX0003",
     "the log says FAX0003.REC was sent at 20:00:00 on 12-22-2026 (log line 4) after FAX0003.BAD "
     "was kept, so it may be a copy of what went out: look at it, and should it go again, rename "
     "it by hand (mv FAX0003.BAD FAX0003.REC)"},
    {"a mark the log never kept, its queued name sent",
     [](Refusal& s) {
         s.machine.writeFile(inFax("FAX0009.BAD"), "a copy");
         s.logLine("FAX FAX0009.REC SENT TO 5551234 AT 20:00:00 On 12-22-2026");
     },
     "FAX0009.BAD", "after FAX0009.BAD was made, so it may be a copy of what went out"},
    {"a mark the log has no line for",
     [](Refusal& s) { s.machine.writeFile(inFax("REPORT.BAD"), "not a fax"); }, "REPORT",
     "the log has no line that kept a fax as REPORT.BAD, so it may be no fax of this station: "
     "look at it, and should it go, rename it by hand (mv REPORT.BAD REPORT.REC)"},
    {"a fax not forwarded, then received again",
     [](Refusal& s) {
         s.logLine("Fax file FAX0004.FAX received at 11:00:00 on 12-22-2026 from +1 555 0123 was "
                   "forwarded ");
     },
     "FAX0004",
     "FAX0004.FAX was not forwarded (log line 1), but the log says more of it since (log line 4: "
     "FAX0004.FAX received again at 11:00:00 on 12-22-2026), so it is no fax to send again"},
    {"a fax not forwarded, then sent from the queue",
     [](Refusal& s) { s.logLine("FAX FAX0004.REC SENT TO 5551234 AT 20:00:00 On 12-22-2026"); },
     "FAX0004.FAX", "(log line 4: FAX0004.REC sent at 20:00:00 on 12-22-2026)"},
    {"a fax not forwarded, then held again",
     [](Refusal& s) { s.logLine("FAX FAX0004.FAX HELD UNTIL 18:00:00"); }, "FAX0004.FAX",
     "(log line 4: FAX0004.FAX held)"},
    {"a new fax of the name that tolvane has not taken yet",
     [](Refusal& s) { s.receive("FAX0004.FAX", "+1 555 0123"); }, "FAX0004",
     "the fax record C:\\BGFAX\\FAX\\NEWFAX.DAT names a new fax FAX0004.FAX that tolvane has not "
     "taken yet: resend once it has"},
    {"a record that cannot be read",
     [](Refusal& s) { s.machine.writeFile(recordPath, "BGFAX\r\n"); }, "FAX0004",
     "the fax record C:\\BGFAX\\FAX\\NEWFAX.DAT is there and cannot be read, so it may name a new "
     "fax FAX0004.FAX"},
    {"a fax not forwarded whose file is gone",
     [](Refusal& s) { s.machine.remove(inFax("FAX0004.FAX")); }, "FAX0004.FAX",
     "no failed or not-forwarded fax FAX0004.FAX in the fax folder"},
    {"a fax file that is neither", nothing, "FAX0007.FAX",
     "FAX0007.FAX is in the fax folder, but it is neither a failed fax (NAME.BAD, NAME.B01 to "
     "NAME.B99) nor one the log says was NOT forwarded"},
    {"a fax of the scratch copy's extension",
     [](Refusal& s) {
         s.logLine("Fax file FAX0008.$$$ received at 11:00:00 on 12-22-2026 from X was NOT "
                   "forwarded, sending failed with ERRORLEVEL 2");
         s.queue("FAX0008.$$$");
     },
     "FAX0008",
     "FAX0008.$$$ has the extension that tolvane-queue copies a fax under ($$$): "
     "copy it into the queue by hand (cp FAX0008.$$$ FAX0008.REC)"},
};

// Every refusal says why and changes nothing in the station.
TEST_P(Refusal, SaysWhyAndChangesNothing) {
    const RefusalCase& c = GetParam();
    aDayOfFailures();
    c.setUp(*this);
    const auto before = machine.allFiles();
    const ResendReport report = resendFax(c.name);
    EXPECT_TRUE(report.resent.empty());
    ASSERT_EQ(report.refused.size(), 1u);
    EXPECT_THAT(report.refused[0].reason, HasSubstr(c.reason));
    EXPECT_EQ(machine.allFiles(), before);
}

INSTANTIATE_TEST_SUITE_P(Resend, Refusal, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The mark goes back to its queued name, its bytes and then the folder on
// the disk, and nothing else changes; the next dispatch sends it, once.
TEST_F(QueueStation, AFailedFaxGoesBackIntoTheQueueAndTheNextDispatchSendsItOnce) {
    aDayOfFailures();
    auto expected = machine.allFiles();
    expected[inFax("FAX0003.REC")] = expected.at(inFax("FAX0003.BAD"));
    expected.erase(inFax("FAX0003.BAD"));
    const std::size_t synced = machine.syncs().size();

    const ResendReport report = resendFax("FAX0003");
    ASSERT_EQ(report.resent.size(), 1u);
    EXPECT_EQ(report.resent[0].from, "FAX0003.BAD");
    EXPECT_EQ(report.resent[0].to, "FAX0003.REC");
    EXPECT_FALSE(report.resent[0].copied);
    EXPECT_TRUE(report.refused.empty());
    EXPECT_EQ(machine.allFiles(), expected);
    EXPECT_EQ(std::vector<std::string>(machine.syncs().begin() + synced, machine.syncs().end()),
              (std::vector<std::string>{inFax("FAX0003.BAD"), faxDir}));
    EXPECT_TRUE(machine.holdsLock(lockPath));

    dispatch();
    EXPECT_EQ(sent("FAX0003.REC"), 1);
    EXPECT_FALSE(exists(inFax("FAX0003.REC")));
    EXPECT_THAT(resendFax("FAX0003").refused[0].reason, HasSubstr("no failed or not-forwarded"));
}

// A not-forwarded fax's file stays; its copy, with the fax's bytes, comes
// into the queue under a scratch name first, on the disk before its
// rename, and the folder after it.
TEST_F(QueueStation, ANotForwardedFaxIsCopiedIntoTheQueueAndSentOnce) {
    aDayOfFailures();
    auto expected = machine.allFiles();
    expected[inFax("FAX0004.REC")] = expected.at(inFax("FAX0004.FAX"));
    const std::size_t synced = machine.syncs().size();

    const ResendReport report = resendFax("FAX0004");
    ASSERT_EQ(report.resent.size(), 1u);
    EXPECT_EQ(report.resent[0].from, "FAX0004.FAX");
    EXPECT_EQ(report.resent[0].to, "FAX0004.REC");
    EXPECT_TRUE(report.resent[0].copied);
    EXPECT_EQ(machine.allFiles(), expected);
    EXPECT_EQ(std::vector<std::string>(machine.syncs().begin() + synced, machine.syncs().end()),
              (std::vector<std::string>{inFax("FAX0004.$$$"), faxDir}));

    dispatch();
    EXPECT_EQ(sent("FAX0004.REC"), 1);
    EXPECT_EQ(sent("FAX0004.FAX"), 0);
    EXPECT_TRUE(exists(inFax("FAX0004.FAX")));
    const ResendReport again = resendFax("FAX0004");
    EXPECT_TRUE(again.resent.empty());
    EXPECT_THAT(again.refused[0].reason, HasSubstr("FAX0004.REC sent at 19:30:00"));
    EXPECT_THAT(formatListing(look()), Not(HasSubstr("FAX0004")));
}

// A copy the disk cannot take whole never reaches the queue, and its
// scratch file goes again.
TEST_F(QueueStation, ACopyTheDiskCannotTakeLeavesTheStationAsItWas) {
    aDayOfFailures();
    const auto before = machine.allFiles();
    machine.faults().freeBytes = 5;
    try {
        resendFax("FAX0004.FAX");
        ADD_FAILURE() << "the copy went through";
    } catch (const failure::Failure& failed) {
        EXPECT_EQ(failed.kind, failure::FailureKind::diskFull);
        EXPECT_EQ(failed.detail.dosPath, inFax("FAX0004.$$$"));
    }
    EXPECT_EQ(machine.allFiles(), before);
}

// --all-failed: each mark and each not-forwarded fax in turn; one whose
// queued name the one before has just taken is refused.
TEST_F(QueueStation, EveryFailedAndNotForwardedFaxGoesBackAndThoseThatCannotSayWhy) {
    aDayOfFailures();
    machine.writeFile(inFax("FAX0003.B01"), "an older fax");
    logLine("FAX FAX0003.REC FAILED, KEPT AS FAX0003.B01, ERRORLEVEL 2 AT 19:10:00 On 12-22-2026");
    const ResendReport report = resendEvery();
    ASSERT_EQ(report.resent.size(), 2u);
    EXPECT_EQ(report.resent[0].from, "FAX0003.B01");
    EXPECT_EQ(report.resent[1].from, "FAX0004.FAX");
    ASSERT_EQ(report.refused.size(), 1u);
    EXPECT_EQ(report.refused[0].name, "FAX0003.BAD");
    EXPECT_THAT(report.refused[0].reason, HasSubstr("its queued name FAX0003.REC is taken"));
    EXPECT_EQ(file(inFax("FAX0003.REC")), "an older fax");

    dispatch();
    EXPECT_EQ(sent("FAX0003.REC"), 1);
    EXPECT_EQ(sent("FAX0004.REC"), 1);
    // The mark left was kept before FAX0003.REC went out: only the
    // operator can tell that it is not what went out.
    const ResendReport next = resendEvery();
    EXPECT_TRUE(next.resent.empty());
    ASSERT_EQ(next.refused.size(), 1u);
    EXPECT_THAT(next.refused[0].reason, HasSubstr("may be a copy of what went out"));
    EXPECT_TRUE(exists(inFax("FAX0003.BAD")));
}

// A resend started while a run holds the station waits for it, and only
// then looks: the held fax that the dispatch meanwhile failed to send is
// the failed fax it puts back.
TEST_F(QueueStation, AResendWaitsForTheRunThatHoldsTheStationAndLooksOnlyThen) {
    aDayOfFailures();
    EXPECT_THAT(formatListing(look()), HasSubstr("\nheld          FAX0007.REC"));
    machine.lockElsewhere(lockPath, [this](host::MemoryMachine&) {
        realLine("5");
        setTime(19, 30, 0);
        EXPECT_EQ(run(), 4);
    });
    const ResendReport report = resendFax("FAX0007");
    EXPECT_EQ(machine.lockWaits(), 1);
    ASSERT_EQ(report.resent.size(), 1u) << report.refused[0].reason;
    EXPECT_EQ(report.resent[0].from, "FAX0007.BAD");
    EXPECT_THAT(log(), HasSubstr("FAX FAX0007.REC FAILED, KEPT AS FAX0007.BAD, ERRORLEVEL 5 AT "
                                 "19:30:00 On 12-22-2026\r\n"));
    EXPECT_EQ(sent("FAX0007.REC"), 0);

    dispatch();
    EXPECT_EQ(sent("FAX0007.REC"), 1);
    EXPECT_THAT(formatListing(look()), Not(HasSubstr("FAX0007")));
}

// A break while it waits ends the resend with nothing changed.
TEST_F(QueueStation, ABreakDuringTheWaitForTheStationChangesNothing) {
    aDayOfFailures();
    const auto before = machine.allFiles();
    for (const bool all : {false, true}) {
        machine.lockElsewhere(lockPath);
        machine.breakDuringLockWait();
        const ResendReport report = all ? resendEvery() : resendFax("FAX0003");
        EXPECT_TRUE(report.resent.empty());
        ASSERT_EQ(report.refused.size(), 1u);
        EXPECT_EQ(report.refused[0].reason,
                  "broken off while waiting for the run that holds the station");
        EXPECT_EQ(machine.allFiles(), before);
    }
}

TEST_F(QueueStation, WithNothingToResendAllOfItDoesNothing) {
    const ResendReport report = resendEvery();
    EXPECT_TRUE(report.resent.empty());
    EXPECT_TRUE(report.refused.empty());
}

} // namespace
} // namespace tolvane::queue::test
