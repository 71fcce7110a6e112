// The bytes a line becomes: items as given, print zones of 14 columns, CR LF
// line ends, and the column count behind the zones.
#include "output_support.h"

#include <utility>
#include <vector>

namespace tolvane::output::testing {
namespace {

using Items = std::vector<std::pair<std::string, Separator>>;

class LineLayoutTest : public OutputTest {};

TEST_F(LineLayoutTest, NextZoneFillsToTheNextZoneNeverWithNothing) {
    struct Row {
        int columnBefore;
        int blanks;
    };
    const Row rows[] = {{0, 14}, {1, 13}, {13, 1}, {14, 14}, {20, 8}, {23, 5}, {27, 1}, {28, 14}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.columnBefore);
        const std::string text(row.columnBefore, 'x');
        const std::string file =
            written(Items{{text, Separator::nextZone}, {"|", Separator::endOfLine}});
        EXPECT_EQ(file, text + std::string(row.blanks, ' ') + "|\r\n");
    }
}

TEST_F(LineLayoutTest, WorkedLayouts) {
    // 5 + 9 characters end at column 14, the start of a zone: a whole zone
    // of blanks, and the third item begins at column 28.
    EXPECT_EQ(written(Items{{"ABCDE", Separator::none},
                            {"123456789", Separator::nextZone},
                            {"Z", Separator::endOfLine}}),
              "ABCDE123456789" + std::string(14, ' ') + "Z\r\n");
    // A second item of 18: column 23, 5 blanks, again column 28.
    EXPECT_EQ(written(Items{{"ABCDE", Separator::none},
                            {"123456789012345678", Separator::nextZone},
                            {"Z", Separator::endOfLine}}),
              "ABCDE123456789012345678     Z\r\n");
    // 13 together: 1 blank, the third item at column 14.
    EXPECT_EQ(written(Items{{"ABCDE", Separator::none},
                            {"12345678", Separator::nextZone},
                            {"Z", Separator::endOfLine}}),
              "ABCDE12345678 Z\r\n");
}

TEST_F(LineLayoutTest, ItemsAreWrittenByteForByte) {
    const std::string bytes("a \"q\", \x1A\0\xFF\t\n", 13);
    EXPECT_EQ(written(Items{{"", Separator::none}, {bytes, Separator::none}}), bytes);
    EXPECT_EQ(written(Items{{"", Separator::none}}), "");
    EXPECT_EQ(written(Items{{"", Separator::endOfLine}, {"A", Separator::endOfLine}}), "\r\nA\r\n");
}

TEST_F(LineLayoutTest, ColumnCountsPrintableBytesSinceTheLastCarriageReturn) {
    struct Row {
        std::string item;
        int blanks; // what nextZone writes after it
    };
    const std::vector<Row> rows = {
        {"", 14},           // a first separator at column 0
        {"abc\tde", 9},     // a tab takes no column: column 5
        {"abcdef\rxy", 12}, // a CR starts the count again: column 2
        {"abcdef\nxy", 6},  // an LF alone does not: column 8
        {"ab\x1A\x01"
         "c",
         11},                        // other control bytes take none: column 3
        {"\xE9\xFF", 12},            // bytes above 7Fh count: column 2
        {std::string(300, 'x'), 12}, // 300 modulo 256: column 44
        {std::string(256, 'x'), 14}, // column 0 again
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item.size());
        EXPECT_EQ(written(Items{{row.item, Separator::nextZone}}),
                  row.item + std::string(row.blanks, ' '));
    }
}

TEST_F(LineLayoutTest, ZoneBlanksCountInTheColumn) {
    // An empty item at column 14 still gets a whole zone.
    EXPECT_EQ(written(Items{{std::string(14, 'x'), Separator::none}, {"", Separator::nextZone}}),
              std::string(14, 'x') + std::string(14, ' '));
    EXPECT_EQ(written(Items{{"", Separator::nextZone},
                            {"", Separator::nextZone},
                            {"ab", Separator::nextZone},
                            {"c", Separator::endOfLine}}),
              std::string(28, ' ') + "ab" + std::string(12, ' ') + "c\r\n");
}

TEST_F(LineLayoutTest, LineEndSetsColumnZeroAndNoLineIsWrapped) {
    EXPECT_EQ(written(Items{{"abc", Separator::endOfLine}, {"d", Separator::nextZone}}),
              "abc\r\nd" + std::string(13, ' '));
    const std::string longLine(1000, 'y');
    EXPECT_EQ(written(Items{{longLine, Separator::none}, {"z", Separator::endOfLine}}),
              longLine + "z\r\n");
}

} // namespace
} // namespace tolvane::output::testing
