// The fax record's cuts, and the lookup in the sender list.
#include "input/fax_record.h"

#include "input_support.h"

#include <string>
#include <vector>

namespace tolvane::input::testing {
namespace {

using failure::FailureKind;

// SetUp creates the BGFAX directory before a test writes here; the list sits in the root and needs
// no directory of its own.
constexpr const char* recordPath = "C:\\BGFAX\\FAX.REC";
constexpr const char* listPath = "C:\\SENDERS.LST";

// A record text of 57 characters: 32 unused, the fax name, 2 unused, the
// sender's identifier.
std::string recordText(const std::string& faxName = "FAX0001.FAX",
                       const std::string& senderId = "ACME CORP 01") {
    // With the defaults the name fills offsets 32 to 42 and the identifier 45 to 56: 32 + 11 + 2 +
    // 12 = 57. A name of another length would shift the identifier, so replacements must keep to
    // 11 characters.
    return std::string(32, 'r') + faxName + "--" + senderId;
}

struct CutCase {
    const char* name;
    std::string text;
    std::string faxName;
    std::string senderId;
};

// gtest finds this by argument-dependent lookup and prints the case's name in a failure message
// instead of the raw bytes of the struct.
void PrintTo(const CutCase& c, std::ostream* out) {
    *out << c.name;
}

// A short text gives shorter or empty pieces, not a failure. Cut to 46 characters, only offset 45
// is left of the identifier, hence "A"; cut to 40, the name keeps offsets 32 to 39, "FAX0001.".
const CutCase cutCases[] = {
    {"FiftySeven", recordText(), "FAX0001.FAX", "ACME CORP 01"},
    {"Longer", recordText() + "tail", "FAX0001.FAX", "ACME CORP 01"},
    {"Fifty", recordText().substr(0, 50), "FAX0001.FAX", "ACME "},
    {"FortySix", recordText().substr(0, 46), "FAX0001.FAX", "A"},
    {"FortyFive", recordText().substr(0, 45), "FAX0001.FAX", ""},
    {"Forty", recordText().substr(0, 40), "FAX0001.", ""},
    {"ThirtyThree", recordText().substr(0, 33), "F", ""},
    {"ThirtyTwo", recordText().substr(0, 32), "", ""},
    {"Empty", "", "", ""},
    {"BlanksInTheSpansStay", recordText("  A        ", "B          C"), "  A        ",
     "B          C"},
};

class Cut : public ::testing::TestWithParam<CutCase> {};

TEST_P(Cut, TakesTheFixedCharacters) {
    const FaxRecord record = cutFaxRecord(GetParam().text);
    EXPECT_EQ(record.faxName, GetParam().faxName);
    EXPECT_EQ(record.senderId, GetParam().senderId);
}

// The case name becomes part of the test name, so it has to be unique within the array and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, Cut, ::testing::ValuesIn(cutCases),
                         [](const auto& info) { return std::string(info.param.name); });

class FaxRecordTest : public InputTest {
  protected:
    void SetUp() override { machine.makeDirectory("C:\\BGFAX"); }

    // Leaves the record open, so a test that reads a second record closes the reader first.
    FaxRecord readRecord(const std::string& bytes) {
        machine.writeFile(recordPath, bytes);
        record.openShared(recordPath);
        return readFaxRecord(record);
    }

    // Leaves the list open as well; close it before calling this again in the same test.
    bool listed(const std::string& listBytes, const std::string& senderId) {
        machine.writeFile(listPath, listBytes);
        list.openPlain(listPath);
        return isListed(list, senderId);
    }

    // The record goes through the fixture's inherited reader and the list through a second one.
    // Both share one machine and one open-file table, so files shows what either of them holds
    // open.
    FieldReader& record = reader;
    FieldReader list{machine, files};
};

TEST_F(FaxRecordTest, ThirdFieldIsTheRecordText) {
    const FaxRecord cut = readRecord("\"1\",\"2\"," + recordText() + "\r\n");
    EXPECT_EQ(cut.faxName, "FAX0001.FAX");
    EXPECT_EQ(cut.senderId, "ACME CORP 01");
}

// If the three blanks counted, the cut at offset 32 would start three characters early and give
// "rrrFAX0001." as the name.
TEST_F(FaxRecordTest, BlanksInFrontOfTheTextDoNotCount) {
    const FaxRecord cut = readRecord("1,2,   " + recordText() + "\r\n");
    EXPECT_EQ(cut.faxName, "FAX0001.FAX");
    EXPECT_EQ(cut.senderId, "ACME CORP 01");
}

// The record text has no line end here: the end of the data closes the third field just as well.
TEST_F(FaxRecordTest, FieldsMayStandOnSeveralLines) {
    const FaxRecord cut = readRecord("1\r\n2\r\n" + recordText());
    EXPECT_EQ(cut.faxName, "FAX0001.FAX");
}

TEST_F(FaxRecordTest, NothingAfterTheThirdFieldIsRead) {
    // A field that would fail if it were read.
    const FaxRecord cut = readRecord("1,2," + recordText() + "," + std::string(40000, 'z'));
    EXPECT_EQ(cut.senderId, "ACME CORP 01");
}

// The record text is only the second field here, so reading the third meets the end of the file.
TEST_F(FaxRecordTest, FewerThanThreeFieldsRunPastTheEnd) {
    EXPECT_EQ(failureOf([&] { readRecord("1," + recordText() + "\r\n"); }),
              FailureKind::inputPastEnd);
}

// The field reader drops blanks at the end of an unquoted field before the cut is made, so the
// twelve-character identifier comes back as three.
TEST_F(FaxRecordTest, BlanksFillingTheIdentifierAtTheLineEndGo) {
    const FaxRecord cut = readRecord("1,2," + recordText("FAX0001.FAX", "ABC         ") + "\r\n");
    EXPECT_EQ(cut.senderId, "ABC");
    EXPECT_TRUE(listed("XYZ\r\nABC\r\nEOF\r\n", cut.senderId));
}

// The blanks now stand inside the field, so nothing trims them and the cut takes all twelve
// characters. An unquoted list entry loses its own blanks and cannot match; a quoted one keeps
// them and does.
TEST_F(FaxRecordTest, BlanksFillingTheIdentifierBeforeMoreTextStay) {
    const FaxRecord cut =
        readRecord("1,2," + recordText("FAX0001.FAX", "ABC         ") + "more\r\n");
    EXPECT_EQ(cut.senderId, "ABC         ");
    EXPECT_FALSE(listed("ABC\r\nEOF\r\n", cut.senderId));
    list.close();
    EXPECT_TRUE(listed("ABC\r\n\"ABC         \"\r\nEOF\r\n", cut.senderId));
}

// What a record written by the station's layout gives back, as the sender
// list has to hold it.
TEST_F(FaxRecordTest, TheIdentifierAsWrittenIsReadBackAsSaid) {
    for (const char* id : {"JUNKFAX", "", "+1 555 0100", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJK LMN",
                           "  X", "123456789012"}) {
        record.close();
        const FaxRecord cut =
            readRecord(faxRecordLine("FAX0001.TIF", id, {2000, 1, 2, 0, 0, 0, 0}));
        EXPECT_EQ(cut.senderId, senderIdAsRead(id)) << '"' << id << '"';
    }
    // The first twelve characters are "ABCDEFGHIJK" and a blank, and that blank is dropped. An
    // identifier of exactly twelve is kept whole.
    EXPECT_EQ(senderIdAsRead("ABCDEFGHIJK LMN"), "ABCDEFGHIJK");
    EXPECT_EQ(senderIdAsRead("123456789012"), "123456789012");
}

struct ListCase {
    const char* name;
    std::string list;
    std::string senderId;
    std::optional<bool> listed; // nullopt: the lookup runs past the end
};

void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.name;
}

// n identifiers ID1 .. IDn, one to a line.
std::string identifiers(int n) {
    // No EOF line is added, so a case that wants one appends it itself.
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += "ID" + std::to_string(i) + "\r\n";
    return text;
}

// The lookup ends at a match, at an entry that is exactly EOF, or after 500 entries; with 499 and
// no EOF it runs past the end instead. A lone line feed does not end a field, so "ABC\nDEF\nEOF\n"
// is the single entry "ABCDEFEOF", which neither matches "DEF" nor ends the list.
const ListCase listCases[] = {
    {"OnTheList", "ABC\r\nDEF\r\nEOF\r\n", "DEF", true},
    {"NotOnTheList", "ABC\r\nDEF\r\nEOF\r\n", "XYZ", false},
    {"CaseMatters", "abc\r\nEOF\r\n", "ABC", false},
    {"WholeTextsOnly", "ABCD\r\nAB\r\nEOF\r\n", "ABC", false},
    {"BlanksAroundUnquotedGo", "  ABC  \r\nEOF\r\n", "ABC", true},
    {"TwoOnALine", "ABC,DEF\r\nEOF\r\n", "DEF", true},
    {"EmptyIdMatchesAnEmptyLine", "ABC\r\n\r\nEOF\r\n", "", true},
    {"EmptyIdWithoutEmptyField", "ABC\r\nEOF\r\n", "", false},
    {"EofFirstListsNobody", "EOF\r\nABC\r\n", "ABC", false},
    {"EofIsNeverListed", "EOF\r\n", "EOF", false},
    {"LowerCaseEofDoesNotEnd", "abc\r\neof\r\nXYZ\r\nEOF\r\n", "XYZ", true},
    {"LowerCaseEofIsAnEntry", "eof\r\nEOF\r\n", "eof", true},
    {"RunsOutWithoutEof", "ABC\r\nDEF\r\n", "XYZ", std::nullopt},
    {"LineFeedLineEndsAreOneField", "ABC\nDEF\nEOF\n", "DEF", std::nullopt},
    {"LineFeedLineEndsMatchTheJoin", "ABC\nDEF\n", "ABCDEF", true},
    {"FiveHundredWithoutEof", identifiers(500), "XYZ", false},
    {"FiveHundredthFound", identifiers(500), "ID500", true},
    {"FourHundredNinetyNineWithoutEof", identifiers(499), "XYZ", std::nullopt},
    {"FiveHundredFirstNeverFound", identifiers(501), "ID501", false},
    {"EofAfterTheFiveHundredthNeverRead", identifiers(500) + "EOF\r\nXYZ\r\n", "XYZ", false},
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class SenderList : public FaxRecordTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(SenderList, Lookup) {
    const ListCase& c = GetParam();
    std::optional<bool> result;
    const auto failed = failureOf([&] { result = listed(c.list, c.senderId); });
    // Asks whether an answer is expected at all, not whether it is true: a case expecting false
    // takes this branch too.
    if (c.listed) {
        EXPECT_EQ(failed, std::nullopt);
        EXPECT_EQ(result, c.listed);
    } else {
        EXPECT_EQ(failed, FailureKind::inputPastEnd);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SenderList, ::testing::ValuesIn(listCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaxRecordTest, LookupLeavesBothFilesOpen) {
    machine.writeFile(recordPath, "1,2," + recordText());
    machine.writeFile(listPath, "ACME CORP 01\r\n");
    openRecordAndList(record, recordPath, list, listPath);
    EXPECT_TRUE(files.isOpen(recordPath));
    EXPECT_TRUE(files.isOpen(listPath));
    // The list has no EOF line, but the match on its first entry ends the lookup before the end is
    // met.
    EXPECT_TRUE(isListed(list, readFaxRecord(record).senderId));
    EXPECT_TRUE(record.isOpen());
    EXPECT_TRUE(list.isOpen());
}

// Needs a machine that notes each open, so it does without the fixture and makes the directory
// itself.
TEST(FaxRecordOpen, RecordDeniesNothingListIsPlain) {
    OpenSpyMachine machine;
    host::OpenFileTable files;
    machine.makeDirectory("C:\\BGFAX");
    machine.writeFile(recordPath, "1,2," + recordText());
    machine.writeFile(listPath, "EOF\r\n");
    FieldReader record(machine, files);
    FieldReader list(machine, files);
    openRecordAndList(record, recordPath, list, listPath);
    ASSERT_EQ(machine.opens.size(), 2u);
    EXPECT_EQ(machine.opens[0].path, recordPath);
    EXPECT_EQ(machine.opens[0].sharing, host::Sharing::denyNone);
    EXPECT_EQ(machine.opens[1].path, listPath);
    EXPECT_EQ(machine.opens[1].sharing, host::Sharing::compatibility);
}

TEST_F(FaxRecordTest, RecordOpensDenyingNothing) {
    machine.writeFile(recordPath, "1,2," + recordText());
    machine.writeFile(listPath, "EOF\r\n");
    // Opening with a sharing mode fails on a machine that reports version 2.11. The empty table
    // afterwards shows that the list was not opened either.
    machine.faults().version = {2, 11};
    EXPECT_EQ(failureOf([&] { openRecordAndList(record, recordPath, list, listPath); }),
              FailureKind::featureUnavailable);
    EXPECT_TRUE(files.empty());
}

// The list is never written, so the failure comes from the second open, when the record is already
// open; it is neither closed nor deleted.
TEST_F(FaxRecordTest, MissingListLeavesTheRecordOpenAndInPlace) {
    machine.writeFile(recordPath, "1,2," + recordText());
    EXPECT_EQ(failureOf([&] { openRecordAndList(record, recordPath, list, listPath); }),
              FailureKind::fileNotFound);
    EXPECT_TRUE(record.isOpen());
    EXPECT_FALSE(list.isOpen());
    EXPECT_TRUE(machine.fileExists(recordPath));
}

struct RecordPathCase {
    const char* name;
    std::string path;
    FailureKind expected;
};

void PrintTo(const RecordPathCase& c, std::ostream* out) {
    *out << c.name;
}

const RecordPathCase recordPathCases[] = {
    {"Missing", "C:\\BGFAX\\OTHER.REC", FailureKind::fileNotFound},
    {"Empty", "", FailureKind::badFileNameOrNumber},
    {"Wildcard", "C:\\BGFAX\\*.REC", FailureKind::badFileName},
};

class RecordPath : public FaxRecordTest, public ::testing::WithParamInterface<RecordPathCase> {};

TEST_P(RecordPath, FailsBeforeTheListIsOpened) {
    // Both regular files exist, so the path under test is the only cause of the failure.
    machine.writeFile(recordPath, "1,2," + recordText());
    machine.writeFile(listPath, "EOF\r\n");
    EXPECT_EQ(failureOf([&] { openRecordAndList(record, GetParam().path, list, listPath); }),
              GetParam().expected);
    EXPECT_TRUE(files.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordPath, ::testing::ValuesIn(recordPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tolvane::input::testing
