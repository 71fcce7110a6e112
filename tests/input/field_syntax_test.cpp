// Where fields begin and end and what survives into their values.
#include "input_support.h"

#include <string>
#include <vector>

namespace tolvane::input::testing {
namespace {

using namespace std::string_literals;
using failure::FailureKind;

// Each case's bytes go into a file on the memory machine, the reader is opened on it, and
// readField is called once per expected value and once more for the failure that must follow. The
// later tests build their own bytes to check block seams, the end of the data staying in force,
// the longest field allowed, and separators at shifting offsets. They share the fixture's machine
// and reader, so openWith has to run before the first read, and an open reader is closed before it
// is opened again.
struct SyntaxCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> values;
    // What the read after the last value meets.
    std::optional<FailureKind> then = FailureKind::inputPastEnd;
};

void PrintTo(const SyntaxCase& c, std::ostream* out) {
    *out << c.name;
}

// Tabs and blanks are dropped in front of an unquoted value, but only blanks at its end: "\t abc\t
// \r\n" gives "abc\t", and "abc \t" stays whole because its last byte is a tab. A lone line feed
// yields one empty value, while blanks alone yield none. Bytes that hold a NUL need the s suffix,
// since a plain literal would be cut at the NUL. A literal is split after \x1A where a hex digit
// follows, or the escape would take in that digit too.
const SyntaxCase syntaxCases[] = {
    {"TwoLines", "abc\r\ndef\r\n", {"abc", "def"}},
    {"BlanksAroundUnquoted", "  abc  ,  def  \r\n", {"abc", "def"}},
    {"TabBlankInFrontTabBlankAtEnd", "\t abc\t \r\n", {"abc\t"}},
    {"BlankTabAtEndStay", "abc \t\r\n", {"abc \t"}},
    {"LineFeedAloneJoins", "abc\ndef\r\n", {"abcdef"}},
    {"LineFeedCarriageReturnVanish", "abc\n\rdef\r\n", {"abcdef"}},
    {"LineFeedCarriageReturnLineFeedVanish", "ab\n\r\ncd\r\n", {"abcd"}},
    {"LineFeedOnlyFileIsOneField", "a\nb\nc\n", {"abc"}},
    {"CarriageReturnAloneEnds", "a\rb\r\n", {"a", "b"}},
    {"CarriageReturnThenLineEnd", "a\r\r\nb", {"a", "", "b"}},
    {"EmptyLines", "\r\n\r\nabc\r\n", {"", "", "abc"}},
    {"LineOfLineFeedAlone", "abc\r\n\ndef\r\n", {"abc", "def"}},
    {"OnlyLineFeed", "\n", {""}},
    {"OnlyBlanks", "   ", {}},
    {"OnlyEndOfFileMark", "\x1A", {}},
    {"EmptyFile", "", {}},
    {"LineOfBlanks", "   \r\nx", {"", "x"}},
    {"BlanksBeforeEnd", "x\r\n   ", {"x"}},
    {"TwoCommas", "a,,b\r\n", {"a", "", "b"}},
    {"OnlyComma", ",\r\n", {"", ""}},
    {"TrailingComma", "a,\r\nb\r\n", {"a", "", "b"}},
    {"QuotedKeepsCommaAndBlank", "\"a,b \"  ,c", {"a,b ", "c"}},
    {"QuotedOverLines", "\"ab\r\ncd\"", {"ab\r\ncd"}},
    {"QuotedKeepsBlanksAndTabs", "\" \tx\t \"", {" \tx\t "}},
    {"AfterQuoteNextField", "\"abc\"xyz,next", {"abc", "xyz", "next"}},
    {"AfterQuoteTab", "\"abc\"\t,next", {"abc", "", "next"}},
    {"AfterQuoteBlankThenQuoted", "\"a\" \"b\"", {"a", "b"}},
    {"AfterQuoteBlanksThenLineEnd", "\"a\"  \r\nb", {"a", "b"}},
    {"AfterQuoteCarriageReturnAlone", "\"a\"\rb", {"a", "b"}},
    {"AfterQuoteLineFeed", "\"a\"\nb\r\n", {"a", "b"}},
    {"AfterQuoteBlanksThenEnd", "\"a\"   ", {"a"}},
    {"DoubledQuoteIsNoEscape", "\"a\"\"b\"", {"a", "b"}},
    {"EmptyQuoted", "\"\",x", {"", "x"}},
    {"UnclosedQuoteRunsToEnd", "\"abc\r\ndef\n", {"abc\r\ndef\n"}},
    {"QuotedDropsNul", "\"a\0b\""s, {"ab"}},
    {"BlanksThenQuoted", "   \"x y\" ,z", {"x y", "z"}},
    {"TabsThenQuoteTakesBetween", "\t\"ab\" cd\r\n", {"ab"}},
    {"TabsThenUnclosedQuoteKeepsBlanks", "\t\"ab  \r\n", {"ab  "}},
    {"BlankTabBlankThenQuote", " \t \"ab\"x,y", {"ab", "y"}},
    {"QuoteInsideUnquoted", "ab\"cd,ab \"c\" ,x", {"ab\"cd", "ab \"c\"", "x"}},
    {"UnquotedDropsNul", "ab\0c"s, {"abc"}},
    {"NulAloneIsEmpty", "\0,x"s, {"", "x"}},
    {"EndOfFileMarkEndsData",
     "abc\x1A"
     "def\r\n",
     {"abc"}},
    {"EndOfFileMarkInsideQuoted",
     "\"ab\x1A"
     "cd\"",
     {"ab"}},
    {"HighBytesPassThrough", "\x80\xA0\xFF,\"\xE9\"", {"\x80\xA0\xFF", "\xE9"}},
    {"LongFieldWhole", std::string(300, 'x') + "   \r\n", {std::string(300, 'x')}},
};

class FieldSyntax : public InputTest, public ::testing::WithParamInterface<SyntaxCase> {};

TEST_P(FieldSyntax, YieldsItsValuesThenItsEnd) {
    const SyntaxCase& c = GetParam();
    openWith(c.bytes);
    // With an empty list the loop does not run, so the read below is the first one and must
    // already fail.
    for (const std::string& expected : c.values)
        EXPECT_EQ(reader.readField(), expected);
    // This extra read shows that nothing is left over; without it, input that yields more values
    // than its case lists would still pass.
    EXPECT_EQ(failureOf([&] { reader.readField(); }), c.then);
}

// The case name becomes part of the test's name, so GoogleTest needs it to be unique within the
// table and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FieldSyntax, ::testing::ValuesIn(syntaxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The block is 512 bytes; fields and their ends straddle the seams.
TEST_F(InputTest, FieldsAndLineEndsAcrossBlockSeams) {
    // The a's fill offsets 0 to 510. With the line end, b and the comma, the text is 515 bytes
    // long, which is where the 515 in the third expectation comes from.
    std::string bytes = std::string(511, 'a') + "\r\nb,";             // CR at 511, LF at 512
    // 1023 - 515 = 508 c's fill offsets 515 to 1022. The line feed and carriage return vanish, so
    // d joins the c's in one value.
    bytes += std::string(1023 - bytes.size(), 'c') + "\n\r" + "d,";   // LF CR across 1024
    // The text is now 1027 bytes long, so 508 blanks reach offset 1534. They are dropped in front
    // of the quote, and the blank and comma after the closing quote end that same field, so no
    // empty value comes before e.
    bytes += std::string(1535 - bytes.size(), ' ') + "\"q\"" + " ,e"; // quote at 1535
    // The f's follow e directly, which makes one field of 5001 bytes that runs over many blocks.
    bytes += std::string(5000, 'f');
    openWith(bytes);
    EXPECT_EQ(reader.readField(), std::string(511, 'a'));
    EXPECT_EQ(reader.readField(), "b");
    EXPECT_EQ(reader.readField(), std::string(1023 - 515, 'c') + "d");
    EXPECT_EQ(reader.readField(), "q");
    EXPECT_EQ(reader.readField(), "e" + std::string(5000, 'f'));
    EXPECT_EQ(failureOf([&] { reader.readField(); }), FailureKind::inputPastEnd);
}

TEST_F(InputTest, EndOfFileMarkInALaterBlockEndsTheData) {
    // Offset 700 lies in the second block, so the mark has to be noticed in blocks after the first
    // as well.
    openWith(std::string(700, 'a') + "\x1A" + "more\r\n");
    EXPECT_EQ(reader.readField(), std::string(700, 'a'));
    EXPECT_EQ(failureOf([&] { reader.readField(); }), FailureKind::inputPastEnd);
}

TEST_F(InputTest, AtEndStaysEvenWhenTheFileGrows) {
    openWith("abc");
    EXPECT_EQ(reader.readField(), "abc");
    EXPECT_EQ(failureOf([&] { reader.readField(); }), FailureKind::inputPastEnd);
    // The new text is longer than what was read, so a reader that asked the file again would find
    // ",def" and succeed.
    machine.writeFile(inputPath, "abc,def\r\nghi\r\n");
    EXPECT_EQ(failureOf([&] { reader.readField(); }), FailureKind::inputPastEnd);
    // A second try checks that the failed read before it did not clear the end state.
    EXPECT_EQ(failureOf([&] { reader.readField(); }), FailureKind::inputPastEnd);
}

TEST_F(InputTest, AtEndAfterEndOfFileMarkStaysEvenWhenTheMarkGoes) {
    openWith("abc\x1A");
    EXPECT_EQ(reader.readField(), "abc");
    EXPECT_EQ(failureOf([&] { reader.readField(); }), FailureKind::inputPastEnd);
    machine.writeFile(inputPath, "abc,def\r\n");
    EXPECT_EQ(failureOf([&] { reader.readField(); }), FailureKind::inputPastEnd);
}

TEST_F(InputTest, ReadsNoFurtherThanTheSeparator) {
    // A field ended by a comma leaves the rest unread, so text written
    // after it is still found.
    openWith("abc,");
    EXPECT_EQ(reader.readField(), "abc");
    // The reader stands at offset 4, just behind the comma. Had it looked one byte further, it
    // would have met the end of the data and stayed there, as in the tests above.
    machine.writeFile(inputPath, "abc,def\r\n");
    EXPECT_EQ(reader.readField(), "def");
}

TEST_F(InputTest, ReaderReopenedStartsAfresh) {
    openWith("abc");
    EXPECT_EQ(reader.readField(), "abc");
    // Puts the reader into its end state first, so that the read after reopening shows that this
    // state does not outlive close and openPlain.
    EXPECT_TRUE(failureOf([&] { reader.readField(); }));
    reader.close();
    reader.openPlain(inputPath);
    EXPECT_EQ(reader.readField(), "abc");
}

struct LimitCase {
    const char* name;
    std::string bytes;
    std::optional<std::size_t> valueSize; // nullopt: the read fails
};

void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.name;
}

// A field fails once 32767 bytes are collected, whatever the size of its final value. 32760 x's
// and 7 blanks collect 32767 and fail, though the value would be only 32760 long; with 6 blanks
// 32766 are collected and the read succeeds. An opening quote and 32766 x's also make 32767.
const LimitCase limitCases[] = {
    {"Unquoted32766", std::string(32766, 'x') + "\r\n", 32766},
    {"Unquoted32767", std::string(32767, 'x') + "\r\n", std::nullopt},
    {"UnquotedAtTheEndOfTheData32767", std::string(32767, 'x'), std::nullopt},
    // The opening quote counts, the closing one does not.
    {"Quoted32765", "\"" + std::string(32765, 'x') + "\"", 32765},
    {"Quoted32766", "\"" + std::string(32766, 'x') + "\"", std::nullopt},
    // Dropped bytes are not collected; tabs and trailing blanks are.
    {"NulsAndLineFeedsUncounted", std::string(32766, 'x') + "\0\n\0"s + ",", 32766},
    {"LeadingTabCounts", "\t" + std::string(32766, 'x'), std::nullopt},
    {"TrailingBlanksCount", std::string(32760, 'x') + std::string(7, ' '), std::nullopt},
    {"TrailingBlanksBelowTheLimit", std::string(32760, 'x') + std::string(6, ' '), 32760},
    {"LeadingBlanksUncounted", std::string(100, ' ') + std::string(32766, 'x'), 32766},
};

class FieldLimit : public InputTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FieldLimit, ReachingTheLimitIsAnIllegalFunctionCall) {
    const LimitCase& c = GetParam();
    openWith(c.bytes);
    if (c.valueSize) {
        // Only the length is compared, so a mismatch prints two numbers and not some 32 KB of
        // text.
        EXPECT_EQ(reader.readField().size(), *c.valueSize);
    } else {
        EXPECT_EQ(failureOf([&] { reader.readField(); }), FailureKind::illegalFunctionCall);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldLimit, ::testing::ValuesIn(limitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, SeveralLongFieldsInARow) {
    const std::string field(32766, 'y');
    // Each field has the greatest length allowed. If the count of collected bytes carried over
    // from one field to the next, the second would fail at its first byte.
    openWith(field + "\r\n" + field + "," + field);
    EXPECT_EQ(reader.readFields(3), (std::vector<std::string>{field, field, field}));
}

// A separator is found at any offset, next to bytes that resemble one
// (tabs, other control bytes, bytes with the high bit set, neighbours of the
// comma and the quote).
std::string lookalikes(std::size_t size) {
    // The leading a keeps the tab from being dropped as leading space, and there is no blank,
    // which would be lost at the end of a value. 0xAC and 0xA2 are the comma 0x2C and the quote
    // 0x22 with the high bit set, so a comparison that ignores that bit would split here.
    const std::string pattern = "a\t\x1F!+-\x7F\x80\xAC\xA2#\x01\x9A\x8D";
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text += pattern[i % pattern.size()];
    return text;
}

TEST_F(InputTest, SeparatorsAtEveryOffset) {
    // Starts at 1 because an empty text followed by the end-of-file mark yields no value at all,
    // not an empty one. In the quoted cases the opening quote moves everything one byte further.
    for (std::size_t size = 1; size <= 40; ++size) {
        const std::string text = lookalikes(size);
        SCOPED_TRACE(size);
        struct Expect {
            std::string bytes;
            std::vector<std::string> values;
        };
        // Commas and line ends separate only outside quotes, while a NUL is dropped and 0x1A ends
        // the data in both places.
        const Expect expectations[] = {
            {text + ",Z", {text, "Z"}},
            {text + "\rZ", {text, "Z"}},
            {text + "\nZ,", {text + "Z"}},
            {text + "\0"s + "Z,", {text + "Z"}},
            {text + "\x1A" + "Z,", {text}},
            {"\"" + text + ",\r\n\"" + ",Z", {text + ",\r\n", "Z"}},
            {"\"" + text + "\0"s + "Z\"", {text + "Z"}},
            {"\"" + text + "\x1A" + "Z\"", {text}},
        };
        for (const Expect& e : expectations) {
            // In the first round the reader has not been opened yet, so the test relies on close
            // accepting that.
            reader.close();
            openWith(e.bytes);
            for (const std::string& expected : e.values)
                EXPECT_EQ(reader.readField(), expected);
            EXPECT_EQ(failureOf([&] { reader.readField(); }), FailureKind::inputPastEnd);
        }
    }
}

} // namespace
} // namespace tolvane::input::testing
