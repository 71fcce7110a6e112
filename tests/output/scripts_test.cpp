// SEND.BAT in both forms and NAME.BAT, byte for byte, written into the
// current directory.
#include "output/scripts.h"

#include "output_support.h"

namespace tolvane::output::testing {
namespace {

constexpr const char* sendBat = "C:\\FAX\\SEND.BAT";
constexpr const char* nameBat = "C:\\FAX\\NAME.BAT";

class ScriptsTest : public OutputTest {
  protected:
    // The script functions are handed no directory, so C:\FAX must exist and be current before a
    // test body runs. The tests read back by full path, and a script written anywhere else would
    // show as "<missing>".
    void SetUp() override {
        machine.makeDirectory("C:\\FAX");
        machine.setCurrentDirectory('C', "\\FAX");
    }
};

std::string blanks(int n) {
    return std::string(n, ' ');
}

TEST_F(ScriptsTest, ImmediateSendLinesUpTheNumberAtAZone) {
    struct Row {
        std::string faxName;
        std::string forwardNumber;
        std::string line;
    };
    const Row rows[] = {
        // 12 + 11 = column 23: 5 blanks, the number at column 28.
        {"FAX0001.FAX", "5551234", "BGFAX /SEND FAX0001.FAX" + blanks(5) + "5551234\r\n"},
        // 12 + 2 = column 14, the start of a zone: a whole zone.
        {"AB", "5551234", "BGFAX /SEND AB" + blanks(14) + "5551234\r\n"},
        // Empty and 1-character names: the number at column 14.
        {"", "5551234", "BGFAX /SEND " + blanks(2) + "5551234\r\n"},
        {"A", "5551234", "BGFAX /SEND A" + blanks(1) + "5551234\r\n"},
        // Blanks from the record's fixed columns are written with the name.
        {"FAX1.FAX    ", "5551234", "BGFAX /SEND FAX1.FAX    " + blanks(4) + "5551234\r\n"},
        // The number as configured, blanks included; empty still gets blanks.
        {"FAX0001.FAX", " 555 1234 ", "BGFAX /SEND FAX0001.FAX" + blanks(5) + " 555 1234 \r\n"},
        {"FAX0001.FAX", "", "BGFAX /SEND FAX0001.FAX" + blanks(5) + "\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.faxName + "|" + row.forwardNumber);
        writeSendImmediate(writer, row.faxName, row.forwardNumber);
        // The rows share one writer and one SEND.BAT, so the call must leave the file closed and
        // out of the table before the next row opens it again.
        EXPECT_FALSE(writer.isOpen());
        EXPECT_TRUE(files.empty());
        EXPECT_EQ(contents(sendBat), row.line);
    }
}

// Builds the expected script. The COPY target takes only the extension of markName, from its last
// dot: FAX0001.B01 gives "COPY FAX0001.REC *.B01", and since DOS fills the * from the source name,
// the copy is the very file IF EXIST looks for. markName must contain a dot, or substr throws.
std::string retryScript(const std::string& recName, const std::string& markName,
                        const std::string& zoneBlanks, const std::string& number) {
    // IF ERRORLEVEL n holds for n and above, so 5 has to be tested before 1. Codes of 5 or more
    // end the script, 1 to 4 go on to the mark test at :100, and 0 falls through to GOTO 150.
    return ":START\r\n"
           "BGFAX /SEND " +
           recName + zoneBlanks + number +
           "\r\n"
           "IF ERRORLEVEL 5 GOTO 150\r\n"
           "IF ERRORLEVEL 1 GOTO 100\r\n"
           "GOTO 150\r\n"
           ":100\r\n"
           "IF EXIST " +
           markName +
           " GOTO 150\r\n"
           "COPY " +
           recName + " *" + markName.substr(markName.rfind('.')) +
           "\r\n"
           "GOTO START\r\n"
           ":150\r\n"
           "END\r\n";
}

// The script tests for the mark it is given, the one it makes itself, so a
// sending that keeps failing is retried once and the script ends.
TEST_F(ScriptsTest, RetrySendTestsForTheMarkItMakes) {
    struct Row {
        std::string recName;
        std::string markName;
        std::string zoneBlanks;
    };
    // The blanks depend on recName alone, after the 12 columns of "BGFAX /SEND ": A.REC ends at
    // column 17 and needs 11 to reach 28, FAX0001 ends at 19 and needs 9. The last two rows change
    // only the mark.
    const Row rows[] = {
        {"FAX0001.REC", "FAX0001.BAD", blanks(5)}, {"A.REC", "A.BAD", blanks(11)},
        {"FAX0001", "FAX0001.BAD", blanks(9)},     {"AB", "AB.BAD", blanks(14)},
        {"FAX0001.REC", "FAX0001.B01", blanks(5)}, {"FAX0001.REC", "FAX0001.B99", blanks(5)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.recName + " " + row.markName);
        writeSendRetry(writer, row.recName, row.markName, "5551234");
        EXPECT_EQ(contents(sendBat),
                  retryScript(row.recName, row.markName, row.zoneBlanks, "5551234"));
    }
    EXPECT_TRUE(files.empty());
}

TEST_F(ScriptsTest, AFaxFileWithAnotherExtension) {
    // An old extension is replaced together with the blanks that pad it, and a name without one
    // simply gains the new one.
    EXPECT_EQ(withExtension("FAX0001.REC", ".BAD"), "FAX0001.BAD");
    EXPECT_EQ(withExtension("FAX1.FAX   ", ".REC"), "FAX1.REC");
    EXPECT_EQ(withExtension("FAX1", ".REC"), "FAX1.REC");
}

// NAME.BAD, then NAME.B01 to NAME.B99; one pattern finds them all, and
// only they count as marks of that fax.
TEST_F(ScriptsTest, TheMarksOfAQueuedFax) {
    // Index 0 is spelled .BAD and the others .B plus two digits, so markCount - 1 is 99, the last
    // number two digits can hold.
    EXPECT_EQ(markName("FAX0001.REC", 0), "FAX0001.BAD");
    EXPECT_EQ(markName("FAX0001.REC", 1), "FAX0001.B01");
    EXPECT_EQ(markName("A", markCount - 1), "A.B99");
    EXPECT_EQ(markPattern("FAX0001.REC"), "FAX0001.B??");
    // The pattern is wider than the set of marks: FAX0001.BXY fits it too, so markIndex has to
    // sort out what a search finds. B00 is no mark because index 0 is .BAD, and FAX00011.BAD shows
    // that the whole base name must agree, not just its start. Case does not matter.
    const std::pair<const char*, int> names[] = {
        {"FAX0001.BAD", 0},  {"fax0001.bad", 0},   {"FAX0001.B01", 1}, {"FAX0001.B99", 99},
        {"FAX0001.B00", -1}, {"FAX0001.BXY", -1},  {"FAX0001.B1", -1}, {"FAX0002.BAD", -1},
        {"FAX0001.REC", -1}, {"FAX00011.BAD", -1},
    };
    for (const auto& [name, index] : names)
        EXPECT_EQ(markIndex("FAX0001.REC", name), index) << name;
}

TEST_F(ScriptsTest, RetrySendWithAnEmptyNumber) {
    // The zone blanks are written before the empty number, so the command line ends in 5 blanks.
    writeSendRetry(writer, "FAX0001.REC", "FAX0001.BAD", "");
    EXPECT_EQ(contents(sendBat), retryScript("FAX0001.REC", "FAX0001.BAD", blanks(5), ""));
}

TEST_F(ScriptsTest, CopyToQueue) {
    writeCopyToQueue(writer, "FAX0001.FAX");
    EXPECT_EQ(contents(nameBat), "COPY FAX0001.FAX *.REC\r\n");
    // Padding stays in the command: three blanks from the name and one before the pattern make
    // four.
    writeCopyToQueue(writer, "FAX1.FAX   ");
    EXPECT_EQ(contents(nameBat), "COPY FAX1.FAX    *.REC\r\n");
    writeCopyToQueue(writer, "");
    EXPECT_EQ(contents(nameBat), "COPY  *.REC\r\n");
    EXPECT_TRUE(files.empty());
}

TEST_F(ScriptsTest, AScriptReplacesAnOlderOneEntirely) {
    // Both old files are longer than what replaces them, so a tail left behind would show in the
    // comparison.
    machine.writeFile(sendBat, std::string(3000, 'x'));
    machine.writeFile(nameBat, "COPY SOMETHING.LONGER *.REC\r\nREM more\r\n");
    writeSendImmediate(writer, "F.FAX", "1");
    writeCopyToQueue(writer, "F.FAX");
    EXPECT_EQ(contents(sendBat), "BGFAX /SEND F.FAX" + blanks(11) + "1\r\n");
    EXPECT_EQ(contents(nameBat), "COPY F.FAX *.REC\r\n");
}

// The fax name comes from the phone line and goes into a command: only one
// plain file name gets there.
TEST_F(ScriptsTest, AFaxNameThatIsNotOnePlainFileNameWritesNothing) {
    // The name with a NUL is built with its length of 8; from the bare literal the string would
    // stop at "FAX", a name that is accepted. A CR LF inside a name would start a second command
    // line in the script. Blanks are refused in front and in the middle, though trailing ones
    // pass.
    const std::string refused[] = {
        "C:FAX.FAX",
        "C:\\FAX\\FAX.FAX",
        "..\\FAX.FAX",
        "DIR/FAX.FAX",
        "*.FAX",
        "FAX?.FAX",
        "A+B.FAX",
        "A|B.FAX",
        "A>B",
        "A<B",
        "A;B",
        "A,B",
        "A=B",
        "A\"B",
        "A[B]",
        "FAX1.FAX\r\nDEL *.*",
        std::string("FAX\0.FAX", 8),
        "FAX\x01.FAX",
        "TOOLONGNAME.FAX",
        "FAX.FAXX",
        "A.B.C",
        ".",
        "..",
        ".FAX",
        " FAX.FAX",
        "FAX 1.FAX",
        "FAX.FAX & X",
        "FAX%1.FAX",
        "%COMSPEC%",
        // DOS devices, with or without an extension, in any case.
        "CON",
        "con.fax",
        "NUL.REC",
        "PRN",
        "AUX",
        "COM1",
        "COM4.FAX",
        "LPT1",
        "lpt3.rec",
        "CLOCK$",
        "CLOCK$.FAX",
    };
    // Opening for new contents would wipe these, so finding them unchanged at the end shows that
    // the name is checked before the file is opened.
    machine.writeFile(nameBat, "old name");
    machine.writeFile(sendBat, "old send");
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf([&] { writeSendImmediate(writer, name, "5551234"); }),
                  FailureKind::badFileName);
        EXPECT_EQ(failureOf([&] { writeCopyToQueue(writer, name); }), FailureKind::badFileName);
        // The mark is a plain name here, which leaves the fax name as the reason for the refusal.
        EXPECT_EQ(failureOf([&] { writeSendRetry(writer, name, "X.BAD", "5551234"); }),
                  FailureKind::badFileName);
        EXPECT_FALSE(writer.isOpen());
        EXPECT_TRUE(files.empty());
    }
    EXPECT_EQ(contents(sendBat), "old send");
    EXPECT_EQ(contents(nameBat), "old name");
}

TEST_F(ScriptsTest, AFaxNameThatIsOnePlainFileNameIsWrittenAsItStands) {
    // The limits of what passes: a full 8 and 3 characters, trailing blanks, bytes above 7Fh, and
    // a name that is empty or only blanks.
    const std::string accepted[] = {
        "FAX0001.FAX", "fax0001.fax",   "A", "NOEXT", "12345678.123", "FAX1.FAX  ", "", "   ",
        "F-1_$~!.#@&", "\xE9T\xC9.FAX",
    };
    for (const std::string& name : accepted) {
        SCOPED_TRACE(name);
        writeCopyToQueue(writer, name);
        EXPECT_EQ(contents(nameBat), "COPY " + name + " *.REC\r\n");
        writeSendImmediate(writer, name, "1");
        // Only the 12 columns of the command and the name are compared, since the blanks that
        // follow vary with the length of the name.
        EXPECT_EQ(contents(sendBat).substr(0, 12 + name.size()), "BGFAX /SEND " + name);
    }
}

TEST_F(ScriptsTest, AFailureWhileWritingComesFromTheWriter) {
    // The whole line would take 37 bytes: 23 up to the end of the name, 5 blanks, 7 digits and CR
    // LF. With room for 20, the file keeps the first 20, which end after "FAX0001.", and the
    // writer is closed and out of the table despite the failure.
    machine.faults().freeBytes = 20;
    EXPECT_EQ(failureOf([&] { writeSendImmediate(writer, "FAX0001.FAX", "5551234"); }),
              FailureKind::diskFull);
    EXPECT_FALSE(writer.isOpen());
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(contents(sendBat), "BGFAX /SEND FAX0001.");
}

} // namespace
} // namespace tolvane::output::testing
