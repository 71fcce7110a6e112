// The station's rules: the table of TOLVANE.CFG, the hold mode, the scan of
// the sender list, and the fax record written and read back.
#include "input/fax_record.h"
#include "input/station.h"

#include "input_support.h"

#include <string>

namespace tolvane::input::testing {
namespace {

using failure::FailureKind;

// Checks the rules of the station one by one: the table of configuration values, the reading of
// the hold mode, the scan of the sender list and the fax record. The table, hold mode and layout
// checks call plain functions on values in memory. The scan and the round trip go through the
// field reader instead, so their text is first put into the memory machine's file with openWith,
// and what they expect also depends on how the reader drops blanks and ends fields.
TEST(ConfigTable, TheValuesTheRunKeepsAndTheirNames) {
    const struct {
        ConfigValue value;
        int position;
        const char* name;
        // The Config member that holds the value, or null for the positions marked "not used".
        std::string Config::*kept;
    } cases[] = {
        {ConfigValue::unused1, 1, "not used", nullptr},
        {ConfigValue::unused2, 2, "not used", nullptr},
        {ConfigValue::faxRecord, 3, "fax record", &Config::recordPath},
        {ConfigValue::senderList, 4, "sender list", &Config::senderListPath},
        {ConfigValue::activityLog, 5, "activity log", &Config::logPath},
        {ConfigValue::forwardTo, 6, "forward to", &Config::forwardNumber},
        {ConfigValue::unused7, 7, "not used", nullptr},
        {ConfigValue::faxFolder, 8, "fax folder", &Config::faxDirectory},
        {ConfigValue::holdTime, 9, "hold time", &Config::holdUntil},
        {ConfigValue::holdMode, 10, "hold mode", &Config::holdMode},
    };
    // Ties this list to configValues: a value added there without a row here stops the test before
    // the loop.
    ASSERT_EQ(std::size(cases), configValues.size());
    for (const auto& c : cases) {
        EXPECT_EQ(positionOf(c.value), c.position);
        EXPECT_STREQ(ruleOf(c.value).name, c.name) << c.position;
        EXPECT_EQ(ruleOf(c.value).kept, c.kept) << c.position;
    }
}

TEST(HoldMode, OnlyASingleYHolds) {
    const struct {
        const char* mode;
        bool holds;
        // Not the opposite of holds: an empty mode, "YES" or "X" is neither a yes nor a no.
        bool no;
    } cases[] = {
        {"Y", true, false},  {"y", true, false},    {"N", false, true},   {"n", false, true},
        {"", false, false},  {"YES", false, false}, {"Y ", false, false}, {" Y", false, false},
        {"X", false, false}, {"x", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(holdModeHolds(c.mode), c.holds) << '"' << c.mode << '"';
        EXPECT_EQ(holdModeIsNo(c.mode), c.no) << '"' << c.mode << '"';
        Config config;
        config.holdMode = c.mode;
        EXPECT_EQ(holdsNewFaxes(config), c.holds) << '"' << c.mode << '"';
    }
}

// n identifiers ID1 .. IDn, one to a line.
std::string identifiers(int n) {
    std::string text;
    // Counts from 1 to n inclusive, so after identifiers(499) the next field in the list is the
    // 500th.
    for (int i = 1; i <= n; ++i)
        text += "ID" + std::to_string(i) + "\r\n";
    return text;
}

struct ScanCase {
    const char* name;
    std::string list;
    int entries;
    bool endedAtEof;
    bool stoppedAtReach;
    bool runsPastEnd;
};

void PrintTo(const ScanCase& c, std::ostream* out) {
    *out << c.name;
}

// The scan reaches 500 fields. EOF as the 500th still ends it, with 499 entries. After 500
// identifiers it stops without another read, so a list that ends right there does not fail, and an
// EOF in place 501 goes unseen. Exactly one of the three flags is true in each case.
const ScanCase scanCases[] = {
    {"EndedByEof", "A,B\r\nEOF\r\n", 2, true, false, false},
    {"EofFirst", "EOF\r\nA\r\n", 0, true, false, false},
    {"NoEof", "A\r\nB\r\n", 2, false, false, true},
    {"Empty", "", 0, false, false, true},
    {"EofAsTheFiveHundredth", identifiers(499) + "EOF\r\n", 499, true, false, false},
    {"FiveHundredWithoutEof", identifiers(500), 500, false, true, false},
    {"EofAfterTheReachIsNotRead", identifiers(500) + "EOF\r\n", 500, false, true, false},
};

class Scan : public InputTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(Scan, CountsTheEntriesAndSaysWhereItEnded) {
    const ScanCase& c = GetParam();
    openWith(c.list);
    SenderListScan scan(reader);
    // Lives outside the lambda so that the count survives a failure that leaves the loop: "NoEof"
    // hands out two entries and fails on its third read.
    int handedOut = 0;
    const auto failed = failureOf([&] {
        while (scan.next())
            ++handedOut;
    });
    EXPECT_EQ(failed, c.runsPastEnd ? std::optional(FailureKind::inputPastEnd) : std::nullopt);
    EXPECT_EQ(handedOut, c.entries);
    // The scan's own count must match, so neither the EOF line nor a failed read may be counted as
    // an entry.
    EXPECT_EQ(scan.entries(), c.entries);
    EXPECT_EQ(scan.endedAtEof(), c.endedAtEof);
    EXPECT_EQ(scan.stoppedAtReach(), c.stoppedAtReach);
    // A scan that ran past the end is left out, because it ended by a failure and not by an empty
    // result.
    if (!c.runsPastEnd) {
        EXPECT_EQ(scan.next(), std::nullopt) << "an ended scan reads no more";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Scan, ::testing::ValuesIn(scanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The record's third field, as the program cuts it: the fax name at 33 to
// 43, the sender at 46 to 57.
TEST(FaxRecordLine, LayoutOfTheThirdField) {
    const host::DateTime when{2000, 1, 2, 13, 5, 9, 0};
    const std::string line = faxRecordLine("FAX0001.FAX", "JUNKFAX INC", when);
    // The cut below takes the last two bytes off as the line end, so it holds only if they are
    // there.
    ASSERT_TRUE(line.ends_with("\r\n"));
    const std::size_t second = line.find(',', line.find(',') + 1);
    // The second comma is at offset 7 and the line is 67 bytes long, so 67 - 7 - 3 = 57 bytes
    // remain: all that follows the comma, less the line end.
    const std::string third = line.substr(second + 1, line.size() - second - 3);
    // A comma in here would end the unquoted field early when the record is read back.
    EXPECT_EQ(third.find(','), std::string::npos);
    // The reader drops leading blanks, which would shift the name and the sender away from their
    // fixed columns.
    EXPECT_NE(third.front(), ' ');
    EXPECT_EQ(third.size(), 57u);
    // The offsets here count from 0, so column 33 is offset 32. The parts add up to 32 + 11 + 2 +
    // 12 = 57.
    EXPECT_EQ(third.substr(0, 32), "RX 01-02-2000 13:05:09 PORT 1   ");
    EXPECT_EQ(third.substr(32, 11), "FAX0001.FAX");
    EXPECT_EQ(third.substr(43, 2), "  ");
    EXPECT_EQ(third.substr(45, 12), "JUNKFAX INC ");
    // The offset found in the first line serves here too, since the text in front of the name does
    // not depend on the name or the sender. X is padded to 11 and followed by the 2 blanks between
    // the fields, ID is padded to 12.
    EXPECT_EQ(faxRecordLine("X", "ID", when).substr(second + 1 + 32),
              "X            ID          \r\n");
    EXPECT_EQ(line, "BGFAX,1,RX 01-02-2000 13:05:09 PORT 1   FAX0001.FAX  JUNKFAX INC \r\n");
}

TEST(FaxRecordLayout, TheFaxProgramsRecordOfAReceivedFax) {
    // Only the start of the text decides: BGFAX in capitals, a second field that may be empty,
    // then "RX " with its blank directly after the comma. What follows may be cut off or missing.
    const struct {
        const char* bytes;
        bool layout;
    } cases[] = {
        {"BGFAX,1,RX 01-02-2000 13:05:09 PORT 1   FAX0001.FAX  JUNKFAX     \r\n", true},
        {"BGFAX,1,RX ", true},
        {"BGFAX,22,RX 01-02-2000\r\n", true},
        {"BGFAX,,RX ", true},
        {"BGFAX,1,RX", false},
        {"BGFAX,1,TX 01-02-2000\r\n", false},
        {"BGFAX,1, RX 01-02-2000\r\n", false},
        {"BGFAX,1", false},
        {"BGFAX,RX ", false},
        {"BGFAX1,RX ", false},
        {"bgfax,1,RX ", false},
        {" BGFAX,1,RX ", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasFaxRecordLayout(c.bytes), c.layout) << '"' << c.bytes << '"';
    EXPECT_TRUE(hasFaxRecordLayout(faxRecordLine("FAX0001.FAX", "ID", {2000, 1, 2, 0, 0, 0, 0})));
}

// A record written as the fax program's side writes it, then read as the
// run reads it: each comes back cut to its width, the fax name padded to
// its width when more follows, the blanks that end the line dropped with
// the rest of the line end.
struct RoundTripCase {
    const char* name;
    std::string faxName;
    std::string senderId;
    std::string readName;
    std::string readSender;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.name;
}

// "LongerAreCut" cuts the sender to the 12 characters "+1 555 0199 ", and the reader then drops
// the last blank. When the sender is blank, everything behind the name is trailing blanks, so
// "A.FAX" comes back without its padding; with "ID" behind it, it keeps all 11 characters.
const RoundTripCase roundTripCases[] = {
    {"Plain", "FAX0001.FAX", "JUNKFAX INC", "FAX0001.FAX", "JUNKFAX INC"},
    {"ElevenCharacterName", "FAX9999.TIF", "ID", "FAX9999.TIF", "ID"},
    {"ShortNamePadded", "A.FAX", "ID", "A.FAX      ", "ID"},
    {"TwelveCharacterSender", "FAX0001.FAX", "+1 555 01999", "FAX0001.FAX", "+1 555 01999"},
    {"LongerAreCut", "FAX00001.FAXX", "+1 555 0199 EXT 12", "FAX00001.FA", "+1 555 0199"},
    {"BlanksInTheSenderStay", "FAX0001.FAX", "  A  B  ", "FAX0001.FAX", "  A  B"},
    {"BlanksInTheNameStay", " A B", "ID", " A B       ", "ID"},
    {"BlankSenderTakesTheNamesPaddingAlong", "A.FAX", "            ", "A.FAX", ""},
    {"EmptySender", "FAX0001.FAX", "", "FAX0001.FAX", ""},
    {"EmptyName", "", "ID", "           ", "ID"},
    {"BothEmpty", "", "", "", ""},
};

class RoundTrip : public InputTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrip, WrittenThenReadGivesTheSameFields) {
    const RoundTripCase& c = GetParam();
    // The name and the sender are cut at fixed columns, so a date with one-digit parts must take
    // up as much room as one with two-digit parts.
    for (const host::DateTime when :
         {host::DateTime{2000, 1, 2, 13, 5, 9, 0}, host::DateTime{1999, 12, 31, 23, 59, 59, 0}}) {
        const std::string line = faxRecordLine(c.faxName, c.senderId, when);
        ASSERT_TRUE(hasFaxRecordLayout(line)) << line;
        openWith(line);
        const FaxRecord read = readFaxRecord(reader);
        // The next round opens the same reader again on a new line.
        reader.close();
        EXPECT_EQ(read.faxName, c.readName) << line;
        EXPECT_EQ(read.senderId, c.readSender) << line;
        EXPECT_LE(read.faxName.size(), faxNameWidth);
        EXPECT_LE(read.senderId.size(), senderIdWidth);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTrip, ::testing::ValuesIn(roundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tolvane::input::testing
