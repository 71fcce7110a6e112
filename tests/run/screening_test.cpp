// A new fax: screened out, or forwarded at once.
#include "station.h"

#include "console/screens.h"

#include <gmock/gmock.h>

namespace tolvane::run::test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// What the closing screen writes up to its EXITING line, whose code differs from test to test.
// makersNotice is taken from the console code, so a new wording there changes this text along with
// it.
const std::string closingThanks =
    "                            TOLVANE V9.05 BETA\r\n \r\n" + std::string(console::makersNotice) +
    "\r\n \r\n \r\n \r\n                  Thanks for supporting the SHAREWARE concept\r\n \r\n";

TEST_F(Station, ListedSenderIsLoggedAndItsRecordDeleted) {
    receive("FAX0001.FAX", "JUNKFAX INC");
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(log(), "Fax file FAX0001.FAX received at 10:15:00 on 12-22-2026 from JUNKFAX INC"
                     " was not forwarded\r\n");
    EXPECT_FALSE(exists(recordPath));
    EXPECT_TRUE(exists(std::string(faxDir) + "\\FAX0001.FAX")) << "the fax file itself stays";
    EXPECT_FALSE(exists(std::string(faxDir) + "\\SEND.BAT"));
    EXPECT_TRUE(scriptsRun().empty());
    EXPECT_EQ(screen(), "MATCH DETECTED\r\n \r\n" + closingThanks + "EXITING WITH ERRORLEVEL 2");
    // Fatal, unlike the checks above, because the next two lines index the list.
    ASSERT_EQ(machine.pauses().size(), 2u);
    EXPECT_EQ(machine.pauses()[0].ticks, 55u);
    EXPECT_EQ(machine.pauses()[1].ticks, 91u);
}

// The list is compared with the sender's bytes as read; only the log shows
// them tamed.
TEST_F(Station, ControlBytesInTheSenderMatchTheListAndReachTheLogAsQuestionMarks) {
    // ESC and BEL each become one ? in the log, while the [2J between them is plain text and
    // stays: ?[2J?JUNK.
    const std::string sender = "\x1b[2J\aJUNK";
    senders(sender + "\r\nEOF\r\n");
    receive("FAX0001.FAX", sender);
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(log(), "Fax file FAX0001.FAX received at 10:15:00 on 12-22-2026 from ?[2J?JUNK"
                     " was not forwarded\r\n");
    EXPECT_EQ(screen().find('\x1b'), std::string::npos);
}

// A fax name with control bytes is no plain DOS file: the run fails, and
// the line that says why shows the bytes as "?" too.
TEST_F(Station, ControlBytesInTheFaxNameReachTheOperatorsLineAsQuestionMarks) {
    // The hex escape ends at X, which is no hex digit; a letter from A to F there would be read as
    // part of the number.
    receive("FA\x1bX\a1.FAX", "+1 555 0199");
    EXPECT_EQ(run(), 1);
    EXPECT_THAT(machine.diagnostics(), HasSubstr("FA?X?1.FAX"));
    EXPECT_EQ(machine.diagnostics().find_first_of("\x1b\a"), std::string::npos);
}

// A record that names a DOS device (COPY CON would wait on the console):
// nothing is written or run, the record stays, and the run says why,
// whether the fax would be forwarded or held.
TEST_F(Station, ADeviceNameForAFaxIsRefusedAndTheRecordStays) {
    for (const char* holdMode : {"N", "Y"}) {
        // Neither an extension nor lower case turns a device name into a plain file name: NUL.FAX
        // and com1.fax are refused like CON.
        for (const char* name : {"CON", "NUL.FAX", "com1.fax", "CLOCK$"}) {
            SCOPED_TRACE(std::string(name) + " hold " + holdMode);
            Settings s;
            s.holdMode = holdMode;
            configure(s);
            machine.clearOutput();
            receive(name, "+1 555 0199");
            const std::string record = file(recordPath);
            EXPECT_EQ(run(), 1);
            EXPECT_EQ(file(recordPath), record);
            EXPECT_TRUE(scriptsRun().empty());
            EXPECT_FALSE(exists(std::string(faxDir) + "\\SEND.BAT"));
            EXPECT_FALSE(exists(logPath));
            const std::string& said = machine.diagnostics();
            // Cuts out the last line; the search starts at size - 2 to step over the final
            // newline. For lines a and b the size is 4, the newline before b is at 1 and the cut
            // starts at 2. With a single line rfind gives npos, and npos + 1 wraps to 0, the whole
            // text.
            const std::string last = said.substr(said.rfind('\n', said.size() - 2) + 1);
            EXPECT_THAT(last, HasSubstr("bad file name: writing a command script"));
            EXPECT_THAT(last, HasSubstr(name));
        }
    }
}

TEST_F(Station, UnlistedSenderIsForwardedAtOnce) {
    receive("FAX0002.FAX", "+1 555 0199");
    EXPECT_EQ(run(), 3);
    EXPECT_THAT(scriptsRun(), ElementsAre("SEND.BAT"));
    // The script is deleted after it has run, as checked below, so its text is read from the copy
    // kept in scriptTexts.
    ASSERT_EQ(scriptTexts.size(), 1u);
    EXPECT_EQ(scriptTexts[0], "BGFAX /SEND FAX0002.FAX" + std::string(5, ' ') + "5551234\r\n");
    EXPECT_EQ(machine.executions()[0].directory, faxDir);
    EXPECT_FALSE(exists(recordPath));
    EXPECT_FALSE(exists(std::string(faxDir) + "\\SEND.BAT"));
    EXPECT_EQ(log(), "Fax file FAX0002.FAX received at 10:15:00 on 12-22-2026 from +1 555 0199"
                     " was forwarded \r\n");
    EXPECT_THAT(screen(), StartsWith("\r\n\r\n" + std::string(27, ' ') + "NO MATCH DETECTED\r\n"));
    EXPECT_THAT(screen(), EndsWith(closingThanks + "EXITING WITH ERRORLEVEL 3"));
    EXPECT_EQ(machine.diagnostics(), "") << "a run that works has nothing to say";
}

// The fax line fails: the log says so, the fax file stays where the fax
// program left it, the record goes, and the run ends with 4.
TEST_F(Station, AFailedSendingIsLoggedAsNotForwarded) {
    receive("FAX0002.FAX", "+1 555 0199");
    realLine("3");
    // The sending's own 3 goes into the log, but the run ends with 4: a 3 from the run would read
    // as a fax forwarded, as in the test above.
    EXPECT_EQ(run(), 4);
    EXPECT_EQ(log(), "Fax file FAX0002.FAX received at 10:15:00 on 12-22-2026 from +1 555 0199"
                     " was NOT forwarded, sending failed with ERRORLEVEL 3\r\n");
    EXPECT_EQ(file(std::string(faxDir) + "\\FAX0002.FAX"), "fax from +1 555 0199");
    EXPECT_FALSE(exists(recordPath));
    EXPECT_FALSE(exists(std::string(faxDir) + "\\SEND.BAT"));
    EXPECT_THAT(transcript(), HasSubstr(" file=FAX0002.FAX dest=5551234 result=3 "));
    EXPECT_THAT(screen(), EndsWith(closingThanks + "EXITING WITH ERRORLEVEL 4"));
    // Below the screen, a line for cron's mail and the journal.
    EXPECT_EQ(machine.diagnostics(), "tolvane: FAX0002.FAX was not forwarded (ERRORLEVEL 3), it "
                                     "stays in the fax folder\n");
}

TEST_F(Station, RelativeLogPathFollowsTheCurrentFolder) {
    Settings s;
    // The screened-out line is written before the change to the fax folder and the forwarded one
    // after it, so one relative path names two files.
    s.logPath = "TOLVANE.LOG";
    configure(s);
    receive("FAX0001.FAX", "JUNKFAX INC");
    EXPECT_EQ(run(), 2);
    EXPECT_TRUE(exists("C:\\STATION\\TOLVANE.LOG")) << "screened out: the start-up folder";

    receive("FAX0002.FAX", "+1 555 0199");
    EXPECT_EQ(run(), 3);
    EXPECT_TRUE(exists(std::string(faxDir) + "\\TOLVANE.LOG")) << "forwarded: the fax folder";
}

TEST_F(Station, RelativeRecordPathIsReadInTheStartFolderAndDeletedInTheFaxFolder) {
    Settings s;
    s.recordPath = "NEWFAX.DAT";
    configure(s);
    receive("FAX0001.FAX", "JUNKFAX INC", "C:\\STATION\\NEWFAX.DAT");
    // The log line is written, then the folder changes, and only then is the record deleted. The
    // relative name is thus looked up in the fax folder, and the run fails with its line already
    // logged.
    EXPECT_EQ(run(), 1) << "no record of that name in the fax folder";
    EXPECT_THAT(screen(), HasSubstr("File Not Found ERROR"));
    EXPECT_THAT(log(), HasSubstr("was not forwarded")) << "the line came first";
    EXPECT_TRUE(exists("C:\\STATION\\NEWFAX.DAT"));

    // The first run left the record in the start folder, so the second reads it again with no new
    // receive(). What gets deleted is the file of the same name in the fax folder.
    machine.clearOutput();
    machine.writeFile(std::string(faxDir) + "\\NEWFAX.DAT", "stale");
    EXPECT_EQ(run(), 2);
    EXPECT_FALSE(exists(std::string(faxDir) + "\\NEWFAX.DAT"));
    EXPECT_TRUE(exists("C:\\STATION\\NEWFAX.DAT"));
}

TEST_F(Station, MissingSenderListKeepsTheRecord) {
    machine.writeFile(listPath, "");
    receive("FAX0001.FAX", "+1 555 0199");
    senders("+1 555 0100\r\n"); // no EOF: the list runs out
    // A sender counts as unlisted only when the search meets the EOF line. Without that line
    // neither outcome is settled, so nothing is logged and the record stays.
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(screen(), " \r\nEXITING WITH ERRORLEVEL 1\r\n");
    EXPECT_TRUE(exists(recordPath));
    EXPECT_FALSE(exists(logPath));
}

TEST_F(Station, MissingFaxDirectoryFailsAfterTheNotice) {
    Settings s;
    s.faxDirectory = "C:\\NOWHERE";
    configure(s);
    receive("FAX0002.FAX", "+1 555 0199");
    EXPECT_EQ(run(), 1);
    // The change of folder comes after the no-match screen and before the script runs or the
    // record is deleted, so its failure leaves the record in place.
    EXPECT_THAT(screen(), HasSubstr("NO MATCH DETECTED\r\n \r\nEXITING WITH ERRORLEVEL 1"));
    EXPECT_TRUE(exists(recordPath));
    EXPECT_TRUE(scriptsRun().empty());
}

TEST_F(Station, FullDiskAtTheScreenedOutLogLineKeepsTheRecord) {
    machine.writeFile(logPath, "old line\r\n");
    receive("FAX0001.FAX", "JUNKFAX INC");
    // Far less than the log line needs. The record is deleted only after its line is written, so a
    // failed write keeps it.
    machine.faults().freeBytes = 10;
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(screen(),
              "Disk Full......Free some disk space\r\n \r\nEXITING WITH ERRORLEVEL 1\r\n");
    EXPECT_EQ(log(), "old line\r\n") << "no part of the line";
    EXPECT_TRUE(exists(recordPath));
}

TEST_F(Station, InvalidFaxNameFromThePhoneLineWritesNoScript) {
    // The name holds a step to the parent folder and an ampersand, so it is refused as a file name
    // and the record is left as it was.
    machine.writeFile(recordPath, "\"1\",\"2\"," + recordText("..\\X&Y", "+1 555 0199") + "\r\n");
    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(exists(std::string(faxDir) + "\\SEND.BAT"));
    EXPECT_TRUE(scriptsRun().empty());
    EXPECT_TRUE(exists(recordPath));
}

} // namespace
} // namespace tolvane::run::test
