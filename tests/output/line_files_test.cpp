// Opening for new contents and for appending, the moments bytes reach the
// disk, and closing one file or all of them.
#include "output_support.h"

#include <numeric>

namespace tolvane::output::testing {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts with a new machine, table
// and writer, and what one test writes can't reach the next.
class LineFilesTest : public OutputTest {
  protected:
    // Sizes of the writes that carried bytes (a cut is a write of none).
    std::vector<std::size_t> byteWrites() const {
        std::vector<std::size_t> sizes;
        // The machine keeps adding to this list, so the result covers every file the test has
        // written so far, in the order of the writes.
        for (std::size_t size : machine.writeSizes())
            if (size > 0) sizes.push_back(size);
        return sizes;
    }
    // Setting the contents first wipes what an earlier call left, so calls in a loop don't affect
    // each other. The line end adds two bytes to the item, and these also overwrite old bytes when
    // writing starts at a mark.
    std::string appended(const std::string& before, const std::string& item) {
        machine.writeFile(outPath, before);
        writer.openForAppend(outPath);
        writer.writeItem(item, Separator::endOfLine);
        writer.close();
        return contents();
    }
};

TEST_F(LineFilesTest, OpenForWriteCreatesAMissingFile) {
    writer.openForWrite("out.txt");
    EXPECT_TRUE(writer.isOpen());
    EXPECT_EQ(writer.fullPath(), outPath);
    EXPECT_EQ(writer.openMode(), host::OpenMode::write);
    EXPECT_TRUE(files.isOpen(outPath));
    writer.writeItem("A", Separator::endOfLine);
    writer.close();
    EXPECT_FALSE(writer.isOpen());
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(contents(), "A\r\n");
}

// The new text is 7 bytes, so without the cut 1993 old bytes would still follow it.
TEST_F(LineFilesTest, OpenForWriteReplacesALongerFileAtItsFirstWriteOut) {
    const std::string old(2000, 'o');
    machine.writeFile(outPath, old);
    writer.openForWrite(outPath);
    writer.writeItem("short", Separator::endOfLine);
    EXPECT_EQ(contents(), old); // cut only when bytes go out
    writer.close();
    EXPECT_EQ(contents(), "short\r\n");
}

// With no bytes waiting, the close must still make the cut, or the old contents would survive.
TEST_F(LineFilesTest, OpenAndCloseWithNothingWrittenLeavesAnEmptyFile) {
    machine.writeFile(outPath, "old contents\r\n");
    writer.openForWrite(outPath);
    writer.close();
    EXPECT_EQ(contents(), "");
    writer.openForWrite("C:\\NEW.TXT");
    writer.close();
    EXPECT_EQ(contents("C:\\NEW.TXT"), "");
}

// The first 512 bytes fill the buffer and byte 513 pushes them out. The file is then exactly 512
// long, not 3000, so the cut has already happened while the writer is still open.
TEST_F(LineFilesTest, TheCutGoesBeforeTheFirstFullBuffer) {
    machine.writeFile(outPath, std::string(3000, 'o'));
    writer.openForWrite(outPath);
    writer.writeItem(std::string(513, 'n'), Separator::none);
    EXPECT_EQ(contents(), std::string(512, 'n'));
    writer.close();
    EXPECT_EQ(contents(), std::string(513, 'n'));
}

TEST_F(LineFilesTest, PathResolvesAgainstTheCurrentDirectoryWhenOpened) {
    machine.makeDirectory("C:\\FAX");
    machine.setCurrentDirectory('C', "\\FAX");
    // The name covers three rules at once: a forward slash separates, ".." removes a folder that
    // was never made, and letters become capitals.
    writer.openForWrite("log/../a.txt");
    EXPECT_EQ(writer.fullPath(), "C:\\FAX\\A.TXT");
    // The directory changes while nothing has been written out yet, so a path resolved again at
    // the write would end up in the root.
    machine.setCurrentDirectory('C', "\\");
    writer.writeItem("x", Separator::none);
    writer.close();
    EXPECT_EQ(contents("C:\\FAX\\A.TXT"), "x");
    EXPECT_FALSE(machine.fileExists("C:\\A.TXT"));
}

TEST_F(LineFilesTest, AppendFollowsTheContentsOrOverwritesAnEndOfFileMark) {
    struct Row {
        const char* what;
        std::string before;
        std::string item;
        std::string after;
    };
    // The mark is at index 10 of 211 bytes, while the last 128 begin at index 83, so it goes
    // unnoticed and the item lands at the very end.
    const std::string early = std::string(10, 'a') + '\x1A' + std::string(200, 'b');
    const std::string twenty = "0123456789ABCDEFGHIJ";
    // These two differ by one byte: at a length of 128 the mark at index 0 is the first byte
    // searched, at 129 the search begins at index 1 and misses it.
    const std::string full128 = '\x1A' + std::string(127, 'x');
    const std::string full129 = '\x1A' + std::string(128, 'x');
    // An overwrite never shortens the file. WXYZ with its line end is 6 bytes, which cover the
    // mark and five of the 20 bytes after it, hence substr(5). With two marks the first one
    // counts. The split literals keep the letters after \x1A from being read as more hex digits.
    const Row rows[] = {
        {"empty file", "", "ABC", "ABC\r\n"},
        {"after the last line", "old\r\n", "new", "old\r\nnew\r\n"},
        {"ten bytes ending in a mark", "123456789\x1A", "WXYZ", "123456789WXYZ\r\n"},
        {"mark more than 128 bytes from the end", early, "X", early + "X\r\n"},
        {"mark followed by 20 bytes", "HEAD\x1A" + twenty, "WXYZ",
         "HEADWXYZ\r\n" + twenty.substr(5)},
        {"the first of two marks",
         "AB\x1A"
         "CDEFGH\x1A"
         "IJ",
         "Z", "ABZ\r\nEFGH\x1AIJ"},
        {"mark at the start of a 128-byte file", full128, "Q", "Q\r\n" + full128.substr(3)},
        {"mark just outside the last 128 bytes", full129, "Q", full129 + "Q\r\n"},
        {"a lone mark", "\x1A", "Q", "Q\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(appended(row.before, row.item), row.after);
    }
}

TEST_F(LineFilesTest, AppendCreatesAMissingFile) {
    writer.openForAppend(outPath);
    EXPECT_EQ(writer.openMode(), host::OpenMode::append);
    EXPECT_TRUE(machine.fileExists(outPath));
    writer.writeItem("first", Separator::endOfLine);
    writer.close();
    EXPECT_EQ(contents(), "first\r\n");
}

// X leaves the column at 1, so 13 blanks follow. Counting the 11 old characters would make it
// column 12 and give only 2.
TEST_F(LineFilesTest, AppendCountsZonesFromTheStartOfTheNewText) {
    machine.writeFile(outPath, "no line end");
    writer.openForAppend(outPath);
    writer.writeItem("X", Separator::nextZone);
    writer.writeItem("Y", Separator::endOfLine);
    writer.close();
    EXPECT_EQ(contents(), "no line endX" + std::string(13, ' ') + "Y\r\n");
}

TEST_F(LineFilesTest, BytesStayInTheBufferUntilItIsFullOrClosed) {
    writer.openForWrite(outPath);
    for (int i = 0; i < 51; ++i)
        writer.writeItem("12345678", Separator::endOfLine); // 510
    writer.writeItem("ab", Separator::none);
    EXPECT_TRUE(byteWrites().empty()); // 512 bytes wait, items and lines ended
    // An empty string rather than "<missing>" shows that the file exists from the opening on.
    EXPECT_EQ(contents(), "");
    writer.writeItem("c", Separator::none);
    EXPECT_EQ(byteWrites(), std::vector<std::size_t>{512});
    writer.close();
    EXPECT_EQ(byteWrites(), (std::vector<std::size_t>{512, 1}));
    EXPECT_EQ(contents().size(), 513u);
}

TEST_F(LineFilesTest, ALongRestOfAnItemGoesOutInOnePiece) {
    struct Row {
        std::size_t before; // bytes already buffered
        std::size_t item;
        std::vector<std::size_t> whileOpen;
        std::vector<std::size_t> atClose;
    };
    // The item first tops up the buffer; a rest of 512 or more then goes straight out, a smaller
    // one waits. For 100 + 2000, 412 bytes complete the buffer and 1588 follow in one write. For
    // 500 + 20, 12 complete it and 8 wait for the close. Exactly 512 bytes fill the buffer without
    // pushing it out.
    const Row rows[] = {
        {0, 512, {}, {512}},
        {0, 1023, {512}, {512, 511}},
        {0, 1024, {512, 512}, {512, 512}},
        {0, 2000, {512, 1488}, {512, 1488}},
        {100, 2000, {512, 1588}, {512, 1588}},
        {500, 20, {512}, {512, 8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.before << " + " << row.item);
        machine.writeFile(outPath, "");
        // The list of writes runs on across rows, so each row remembers where its own begin.
        const std::size_t first = machine.writeSizes().size();
        writer.openForWrite(outPath);
        writer.writeItem(std::string(row.before, 'b'), Separator::none);
        writer.writeItem(std::string(row.item, 'i'), Separator::none);
        auto sizesSince = [&] {
            std::vector<std::size_t> sizes;
            for (std::size_t i = first; i < machine.writeSizes().size(); ++i)
                if (machine.writeSizes()[i] > 0) sizes.push_back(machine.writeSizes()[i]);
            return sizes;
        };
        EXPECT_EQ(sizesSince(), row.whileOpen);
        writer.close();
        // The sizes are counted from the opening again, so atClose repeats the writes in
        // whileOpen.
        EXPECT_EQ(sizesSince(), row.atClose);
        EXPECT_EQ(contents(), std::string(row.before, 'b') + std::string(row.item, 'i'));
    }
}

TEST_F(LineFilesTest, AMegabyteInItemsGoesOutInWholeBuffers) {
    writer.openForWrite(outPath);
    std::string expected;
    std::size_t items = 0;
    // Each line comes to 20 bytes: 14 for the number and its blanks, 4 for the item, 2 for the
    // line end. The loop stops after 52429 lines, at 1048580 bytes, which makes 2048 full buffers
    // and a last write of 4.
    for (int line = 0; expected.size() < (1u << 20); ++line) {
        const std::string number = std::to_string(line);
        writer.writeItem(number, Separator::nextZone);
        writer.writeItem("item", Separator::none);
        writer.writeItem("", Separator::endOfLine);
        items += 3;
        expected += number + std::string(14 - number.size() % 14, ' ') + "item\r\n";
    }
    writer.close();
    const std::vector<std::size_t> sizes = byteWrites();
    ASSERT_FALSE(sizes.empty());
    EXPECT_LT(sizes.size(), items / 20);
    // Only the last write may be short, so the loop leaves it out.
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
        ASSERT_EQ(sizes[i], 512u) << i;
    EXPECT_LE(sizes.back(), 512u);
    EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), std::size_t{0}), expected.size());
    EXPECT_EQ(contents(), expected);
}

// The unfiltered list is checked here, so even a cut, a write of no bytes, would fail the test.
TEST_F(LineFilesTest, CloseOnAClosedWriterAndCloseAllOnNothingDoNothing) {
    writer.close();
    writer.closeDropping();
    files.closeAll();
    EXPECT_TRUE(machine.writeSizes().empty());
    EXPECT_TRUE(machine.allFiles().empty());
}

TEST_F(LineFilesTest, CloseAllWritesOutAndClosesEveryWriter) {
    // A local writer is destroyed before the fixture's table, which it needs to outlive it.
    LineWriter other{machine, files};
    writer.openForWrite(outPath);
    other.openForAppend("C:\\LOG.TXT");
    writer.writeItem("one", Separator::endOfLine);
    other.writeItem("two", Separator::endOfLine);
    files.closeAll();
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(other.isOpen());
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(contents(), "one\r\n");
    EXPECT_EQ(contents("C:\\LOG.TXT"), "two\r\n");
}

TEST_F(LineFilesTest, AClosedWriterOpensAgain) {
    writer.openForWrite(outPath);
    writer.writeItem("a", Separator::none);
    writer.close();
    writer.openForAppend(outPath);
    writer.writeItem("b", Separator::none);
    writer.close();
    writer.openForWrite("C:\\OTHER.TXT");
    writer.writeItem("c", Separator::none);
    writer.close();
    EXPECT_EQ(contents(), "ab");
    EXPECT_EQ(contents("C:\\OTHER.TXT"), "c");
}

// The dropping close is reached through the table here. When the write succeeds, the waiting bytes
// still reach the file.
TEST_F(LineFilesTest, CloseDroppingWritesOutLikeClose) {
    writer.openForWrite(outPath);
    writer.writeItem("kept", Separator::endOfLine);
    files.closeAllDropping();
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(contents(), "kept\r\n");
}

// Neither the three waiting bytes nor the cut reach the disk, so the old contents stay whole. The
// destructor does take the writer out of the table.
TEST_F(LineFilesTest, DestroyingAnOpenWriterWritesNothingOut) {
    machine.writeFile(outPath, "old");
    {
        LineWriter scoped{machine, files};
        scoped.openForWrite(outPath);
        scoped.writeItem("new", Separator::none);
    }
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(contents(), "old");
    writer.openForAppend(outPath); // the handle went back: the file opens again
    writer.close();
}

} // namespace
} // namespace tolvane::output::testing
