// The built tolvane-senders on a station in a host folder: its exit codes
// and words; edits started at the same moment all land; the list keeps
// its access rights, and a list that is a link stays one, its file
// edited; a read-only list is refused and left as it was.
#include "e2e/real_station.h"

#include <sys/stat.h>

#include <gmock/gmock.h>

#include <memory>

namespace tolvane::e2e {
namespace {

using ::testing::HasSubstr;

// Each test runs the built program in the STATION folder, then judges it by its exit code, its two
// output streams and the files left under root. The tests that use the list as set up count on it
// holding +1 555 0100, JUNKFAX INC and EOF.
class SendersProgram : public RealStation {
  protected:
    RedirectedResult senders_(std::vector<std::string> arguments) const {
        return runRedirected(launch(built("tolvane-senders"), std::move(arguments), "STATION"),
                             30s);
    }
    // stat follows links, so a link gives the rights of the file it leads to. A path that cannot
    // be read gives 0, which fails a comparison with real rights such as 0640.
    static mode_t rightsOf(const fs::path& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
};

TEST_F(SendersProgram, AddsListsAndRemovesWithItsExitCodes) {
    // Two blanks stand before SPAM: one parts it from the word "from", the other belongs to the
    // identifier. That is why the entry added below is " SPAM" and is written in quotes.
    write("STATION/TOLVANE.LOG",
          "Fax file FAX0001.FAX received at 10:15:00 on 12-22-2026 from JUNKFAX INC was not "
          "forwarded\r\n"
          "Fax file FAX0002.FAX received at 10:20:00 on 12-22-2026 from  SPAM was forwarded \r\n");
    RedirectedResult r = senders_({"add", "--from", "FAX0002.FAX", "JUNKFAX INC"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_THAT(r.output, HasSubstr("FAX0002.FAX came from \" SPAM\" at 10:20:00 on 12-22-2026"));
    EXPECT_THAT(r.output, HasSubstr("\"JUNKFAX INC\" is on the list already (entry 2)"));
    EXPECT_THAT(r.output, HasSubstr("added \" SPAM\"\n"));
    EXPECT_EQ(read("STATION/SENDERS.LST"), "+1 555 0100\r\nJUNKFAX INC\r\n\" SPAM\"\r\nEOF\r\n");
    EXPECT_FALSE(exists("STATION/SENDERS.$$$"));

    r = senders_({"list"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_THAT(r.output,
                HasSubstr("\"JUNKFAX INC\"   1 screened out, the last at 10:15:00 on 12-22-2026\n"
                          "\" SPAM\"         none screened out\n"));

    // The "--" lets an entry that begins with a dash through as an entry and not an option. One
    // entry that is missing makes the exit code 1, yet the other is still removed.
    r = senders_({"remove", "--", "-NOBODY", "+1 555 0100"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.errors, HasSubstr("tolvane-senders: \"-NOBODY\" is not on the sender list"));
    EXPECT_THAT(r.output, HasSubstr("removed \"+1 555 0100\""));
    EXPECT_EQ(read("STATION/SENDERS.LST"), "JUNKFAX INC\r\n\" SPAM\"\r\nEOF\r\n");

    const std::string before = read("STATION/SENDERS.LST");
    r = senders_({"add", "LONGER THAN 12"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.errors, HasSubstr("it is 14 characters long"));
    EXPECT_EQ(read("STATION/SENDERS.LST"), before);

    // A wrong command line exits with 2, apart from the 1 of an edit that was refused or fell
    // short.
    r = senders_({"add"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.errors, HasSubstr("usage: tolvane-senders"));
    r = senders_({"list", "X"});
    EXPECT_EQ(r.exitCode, 2);
}

TEST_F(SendersProgram, WithoutItsConfigurationItFailsWithTheReason) {
    fs::remove(root / "STATION" / "TOLVANE.CFG");
    const RedirectedResult r = senders_({"add", "X"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.errors, HasSubstr("tolvane-senders: file not found"));
}

// Eight edits at once, each its own entry: the lock lets one at a time
// read and write the list, so none is lost.
TEST_F(SendersProgram, EditsStartedAtOnceAllLand) {
    std::vector<std::unique_ptr<RedirectedRun>> runs;
    for (int i = 0; i < 8; ++i)
        runs.push_back(std::make_unique<RedirectedRun>(
            launch(built("tolvane-senders"), {"add", "SENDER " + std::to_string(i)}, "STATION")));
    // Waiting starts only after all eight runs have been created, so that they can overlap and
    // contend for the list.
    for (auto& run : runs)
        EXPECT_EQ(run->wait(30s), 0) << run->errors();
    const std::string list = read("STATION/SENDERS.LST");
    // The line ends on both sides make this match a whole line. The order of the eight is left
    // open, since it depends on which run gets the lock first.
    for (int i = 0; i < 8; ++i)
        EXPECT_THAT(list, HasSubstr("\r\nSENDER " + std::to_string(i) + "\r\n"));
    EXPECT_TRUE(list.starts_with("+1 555 0100\r\nJUNKFAX INC\r\nSENDER "));
    EXPECT_TRUE(list.ends_with("\r\nEOF\r\n"));
    // Each "SENDER n" line is 8 characters and CR LF, 10 bytes, so the list grows from 31 bytes to
    // 111. An entry written twice would pass the checks above but not this one.
    EXPECT_EQ(list.size(), std::string("+1 555 0100\r\nJUNKFAX INC\r\nEOF\r\n").size() + 8 * 10);
}

TEST_F(SendersProgram, TheListKeepsItsRightsAndALinkStaysALink) {
    fs::create_directories(root / "SHARED");
    write("SHARED/SENDERS.LST", "A\r\nEOF\r\n");
    fs::remove(root / "STATION" / "SENDERS.LST");
    // The target is relative to the link's own folder, STATION, hence the "..". The old list has
    // to go first, because a link cannot be created over an existing file.
    fs::create_symlink("../SHARED/SENDERS.LST", root / "STATION" / "SENDERS.LST");
    fs::permissions(root / "SHARED" / "SENDERS.LST", static_cast<fs::perms>(0640));
    const RedirectedResult r = senders_({"add", "B"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_TRUE(fs::is_symlink(root / "STATION" / "SENDERS.LST"));
    EXPECT_EQ(read("SHARED/SENDERS.LST"), "A\r\nB\r\nEOF\r\n");
    EXPECT_EQ(rightsOf(root / "SHARED" / "SENDERS.LST"), 0640u);
    EXPECT_FALSE(exists("STATION/SENDERS.$$$"));
}

TEST_F(SendersProgram, AReadOnlyListIsRefusedAndLeftAsItWas) {
    const std::string before = read("STATION/SENDERS.LST");
    // On a POSIX host a file's own mode does not stop another file from being renamed over it, so
    // the refusal has to come from the program's own check.
    fs::permissions(root / "STATION" / "SENDERS.LST", static_cast<fs::perms>(0444));
    const RedirectedResult r = senders_({"add", "NEW"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.errors, HasSubstr("read-only"));
    EXPECT_EQ(read("STATION/SENDERS.LST"), before);
    EXPECT_FALSE(exists("STATION/SENDERS.$$$"));
}

} // namespace
} // namespace tolvane::e2e
