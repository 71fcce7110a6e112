// Which failure each refusal becomes, and what state it leaves: nothing
// opened, the file still open, or the file closed and out of the table.
#include "output_support.h"

#include <functional>

namespace tolvane::output::testing {
namespace {

using host::DosError;
using host::MemoryMachine;

// Both ways of opening run through the same tables, as each refusal must give the same failure for
// either.
enum class Opening { write, append };

// A fresh disk for each case.
struct Bench {
    // The writer is built from the machine and the table, so it must be declared after them.
    // Members are destroyed in reverse order, which also makes it go first.
    MemoryMachine machine;
    host::OpenFileTable files;
    LineWriter writer{machine, files};

    void open(Opening how, std::string_view path) {
        if (how == Opening::write)
            writer.openForWrite(path);
        else
            writer.openForAppend(path);
    }
};

// One reason for an opening to be refused. A null setUp means that the path alone is enough to
// cause the refusal on a fresh disk.
struct OpenRow {
    const char* what;
    std::string path;
    std::function<void(MemoryMachine&)> setUp;
    FailureKind kind;
};

const std::vector<OpenRow>& openRows() {
    // Built at the first call and shared by both passes. The rows hold no machine of their own:
    // each setUp gets the one of the current case, so no fault leaks into the next row.
    static const std::vector<OpenRow> rows = {
        {"empty path", "", nullptr, FailureKind::badFileNameOrNumber},
        {"wildcard *", "*.TXT", nullptr, FailureKind::badFileName},
        {"wildcard ?", "C:\\OUT?.TXT", nullptr, FailureKind::badFileName},
        {"forbidden character", "A+B.TXT", nullptr, FailureKind::badFileName},
        {"name too long", "TOOLONGNAME.TXT", nullptr, FailureKind::badFileName},
        {"no such drive", "Q:\\OUT.TXT", nullptr, FailureKind::deviceUnavailable},
        {"no such directory", "C:\\NODIR\\OUT.TXT", nullptr, FailureKind::pathNotFound},
        {"no free handle, file present", "C:\\OUT.TXT",
         [](MemoryMachine& m) {
             // With the file present the opening itself lacks a handle; in the next row creating
             // the file does. Both must end as the same failure.
             m.writeFile("C:\\OUT.TXT", "x");
             m.faults().maxHandles = 0;
         },
         FailureKind::tooManyFiles},
        {"no free handle, file missing", "C:\\OUT.TXT",
         [](MemoryMachine& m) { m.faults().maxHandles = 0; }, FailureKind::tooManyFiles},
        {"directory full", "C:\\FAX\\OUT.TXT",
         [](MemoryMachine& m) {
             // The file is missing and its folder has no room for a new entry. This is reported as
             // too many files, just like a lack of handles.
             m.makeDirectory("C:\\FAX");
             m.faults().directoryFull.insert("C:\\FAX");
         },
         FailureKind::tooManyFiles},
        {"sharing violation", "C:\\OUT.TXT",
         [](MemoryMachine& m) {
             // Sharing and lock violations become permissionDenied, while the read-only, access
             // denied and directory rows further down become pathAccess. The two groups must not
             // be merged.
             m.writeFile("C:\\OUT.TXT", "x");
             m.faults().sharingViolation.insert("C:\\OUT.TXT");
         },
         FailureKind::permissionDenied},
        {"lock violation", "C:\\OUT.TXT",
         [](MemoryMachine& m) {
             m.writeFile("C:\\OUT.TXT", "x");
             m.faults().lockViolation.insert("C:\\OUT.TXT");
         },
         FailureKind::permissionDenied},
        {"read-only file", "C:\\OUT.TXT",
         [](MemoryMachine& m) { m.writeFile("C:\\OUT.TXT", "x", {.readOnly = true}); },
         FailureKind::pathAccess},
        {"access denied", "C:\\OUT.TXT",
         [](MemoryMachine& m) {
             m.writeFile("C:\\OUT.TXT", "x");
             m.faults().accessDenied.insert("C:\\OUT.TXT");
         },
         FailureKind::pathAccess},
        {"a directory of that name", "C:\\OUT.TXT",
         [](MemoryMachine& m) { m.makeDirectory("C:\\OUT.TXT"); }, FailureKind::pathAccess},
    };
    return rows;
}

TEST(LineWriterOpenFailures, EachRefusalIsItsFailureAndNothingIsOpened) {
    for (Opening how : {Opening::write, Opening::append}) {
        for (const OpenRow& row : openRows()) {
            SCOPED_TRACE(::testing::Message()
                         << (how == Opening::write ? "write: " : "append: ") << row.what);
            Bench bench;
            if (row.setUp) row.setUp(bench.machine);
            // Taken after setUp, so the files a row needs are part of the picture. Comparing it
            // again at the end shows a file that was created, cut or changed by a refused opening.
            const auto before = bench.machine.allFiles();
            EXPECT_EQ(failureOf([&] { bench.open(how, row.path); }), row.kind);
            EXPECT_FALSE(bench.writer.isOpen());
            EXPECT_TRUE(bench.files.empty());
            EXPECT_EQ(bench.machine.allFiles(), before);
        }
    }
}

// Hardware faults of the drive, wherever the opening meets them.
TEST(LineWriterOpenFailures, DiskFaultsAreTheirFailures) {
    for (Opening how : {Opening::write, Opening::append}) {
        for (const auto& [error, kind] : test::driveFaults) {
            SCOPED_TRACE(static_cast<int>(error));
            Bench bench;
            bench.machine.addDrive('D');
            // The file exists and the path is valid, so the drive's fault is the one reason left
            // for a refusal.
            bench.machine.writeFile("D:\\OUT.TXT", "x");
            bench.machine.faults().driveFault['D'] = error;
            EXPECT_EQ(failureOf([&] { bench.open(how, "D:\\OUT.TXT"); }), kind);
            EXPECT_FALSE(bench.writer.isOpen());
            EXPECT_TRUE(bench.files.empty());
        }
    }
}

TEST(LineWriterOpenFailures, AppendThatCannotReadForTheMarkOpensNothing) {
    Bench bench;
    bench.machine.writeFile(outPath, "old\x1A");
    // Appending has to read the old file to look for a 1Ah mark, so a read error can stop an
    // opening that would otherwise succeed.
    bench.machine.faults().readFault[outPath] = DosError::driveNotReady;
    EXPECT_EQ(failureOf([&] { bench.writer.openForAppend(outPath); }), FailureKind::diskNotReady);
    EXPECT_FALSE(bench.writer.isOpen());
    EXPECT_TRUE(bench.files.empty());
    bench.machine.faults().readFault.clear();
    bench.writer.openForAppend(outPath); // the handle went back
    bench.writer.close();
}

class OpenConflictTest : public OutputTest {};

TEST_F(OpenConflictTest, AnOpenWriterIsNotOpenedAgain) {
    machine.writeFile("C:\\OTHER.TXT", "other");
    writer.openForWrite(outPath);
    writer.writeItem("mine", Separator::none);
    // Two ways of opening times two paths make four refused attempts. The writer's own path and a
    // different one are refused alike, because what counts is that the writer is already open.
    for (Opening how : {Opening::write, Opening::append}) {
        for (const char* path : {outPath, "C:\\OTHER.TXT"}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(failureOf([&] {
                          if (how == Opening::write)
                              writer.openForWrite(path);
                          else
                              writer.openForAppend(path);
                      }),
                      FailureKind::fileAlreadyOpen);
            EXPECT_TRUE(writer.isOpen());
            EXPECT_EQ(writer.fullPath(), outPath);
        }
    }
    writer.close();
    // The item written before the four attempts is still there, and the other file was not cut by
    // the attempts to open it for writing.
    EXPECT_EQ(contents(), "mine");
    EXPECT_EQ(contents("C:\\OTHER.TXT"), "other");
}

TEST_F(OpenConflictTest, APathOpenInAnyModeIsNotOpened) {
    machine.writeFile("C:\\LIST.TXT", "sender list");
    for (host::OpenMode mode :
         {host::OpenMode::read, host::OpenMode::write, host::OpenMode::append}) {
        // A table entry with no writer behind it. Its mode makes no difference: even a file open
        // for reading blocks both ways of opening.
        FakeOpenFile other("C:\\LIST.TXT", mode);
        files.add(other);
        // Any spelling that resolves to the same full path.
        for (const char* path : {"C:\\LIST.TXT", "list.txt", "C:/x/../List.Txt"}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(failureOf([&] { writer.openForAppend(path); }), FailureKind::fileAlreadyOpen);
            EXPECT_EQ(failureOf([&] { writer.openForWrite(path); }), FailureKind::fileAlreadyOpen);
            EXPECT_FALSE(writer.isOpen());
        }
        // The entry has to go before the next round adds the same path in another mode.
        files.remove(other);
    }
    EXPECT_EQ(contents("C:\\LIST.TXT"), "sender list");
}

TEST_F(OpenConflictTest, TwoWritersOnOnePath) {
    LineWriter other{machine, files};
    other.openForAppend(outPath);
    // The refused writer below must not disturb this line, which reaches the file intact when its
    // own writer closes.
    other.writeItem("first", Separator::endOfLine);
    EXPECT_EQ(failureOf([&] { writer.openForWrite(outPath); }), FailureKind::fileAlreadyOpen);
    other.close();
    EXPECT_EQ(contents(), "first\r\n");
}

TEST_F(OutputTest, WriteItemOnAClosedWriterWritesNothing) {
    EXPECT_EQ(failureOf([&] { writer.writeItem("x", Separator::endOfLine); }),
              FailureKind::badFileNameOrNumber);
    // A writer that was opened and closed must behave like one that was never opened. The opening
    // still leaves an empty file, which the last check reads.
    writer.openForWrite(outPath);
    writer.close();
    EXPECT_EQ(failureOf([&] { writer.writeItem("x", Separator::none); }),
              FailureKind::badFileNameOrNumber);
    EXPECT_EQ(contents(), "");
}

// Shared by the tests for a refused write-out and a refused close. Different errors may end in one
// failure: a general failure and a CRC error both become deviceIO.
const std::pair<DosError, FailureKind> ioRows[] = {
    {DosError::sharingViolation, FailureKind::permissionDenied},
    {DosError::lockViolation, FailureKind::permissionDenied},
    {DosError::accessDenied, FailureKind::pathAccess},
    {DosError::invalidHandle, FailureKind::pathAccess},
    {DosError::writeProtected, FailureKind::permissionDenied},
    {DosError::driveNotReady, FailureKind::diskNotReady},
    {DosError::unknownMedia, FailureKind::diskMedia},
    {DosError::writeFault, FailureKind::deviceFault},
    {DosError::generalFailure, FailureKind::deviceIO},
    {DosError::crcError, FailureKind::deviceIO},
};

TEST(LineWriterIoFailures, ARefusedWriteOutInWriteItemLeavesTheFileOpen) {
    for (const auto& [error, kind] : ioRows) {
        SCOPED_TRACE(static_cast<int>(error));
        Bench bench;
        bench.writer.openForWrite(outPath);
        // These 500 bytes stay in the buffer, so the fault can be set before anything goes out.
        // The next 100 no longer fit beside them and force the write-out that is refused.
        bench.writer.writeItem(std::string(500, 'a'), Separator::none);
        bench.machine.faults().writeFault[outPath] = error;
        EXPECT_EQ(
            failureOf([&] { bench.writer.writeItem(std::string(100, 'b'), Separator::none); }),
            kind);
        EXPECT_TRUE(bench.writer.isOpen());
        EXPECT_TRUE(bench.files.isOpen(outPath));
        // The refused buffer is lost; what comes after goes on.
        bench.machine.faults().writeFault.clear();
        bench.writer.writeItem("c", Separator::endOfLine);
        bench.writer.close();
        // Neither the 500 bytes nor the 100 of the refused item turn up later, so a caller that
        // carries on gets a gap and not a repeat.
        EXPECT_EQ(bench.machine.fileContents(outPath), "c\r\n");
    }
}

TEST(LineWriterIoFailures, ARefusalInCloseComesAfterTheFileIsClosed) {
    for (bool atClose : {false, true}) {
        for (const auto& [error, kind] : ioRows) {
            SCOPED_TRACE(::testing::Message()
                         << (atClose ? "close " : "write ") << static_cast<int>(error));
            Bench bench;
            bench.writer.openForWrite(outPath);
            // Closing needs buffered text here, or there would be nothing to write out and the
            // write fault would not be met.
            bench.writer.writeItem("text", Separator::endOfLine);
            if (atClose)
                bench.machine.faults().closeFault[outPath] = error;
            else
                bench.machine.faults().writeFault[outPath] = error;
            EXPECT_EQ(failureOf([&] { bench.writer.close(); }), kind);
            EXPECT_FALSE(bench.writer.isOpen());
            EXPECT_TRUE(bench.files.empty());
            // The failed close has already released the file, so closing again does nothing and
            // raises nothing; nullopt stands for no failure.
            EXPECT_EQ(failureOf([&] { bench.writer.close(); }), std::nullopt);
        }
    }
}

TEST(LineWriterIoFailures, ARefusedCutLeavesTheOldContents) {
    Bench bench;
    bench.machine.writeFile(outPath, "old");
    bench.writer.openForWrite(outPath);
    // Opening for writing does not cut the old file yet, and this item is still in the buffer. The
    // cut comes with the first write-out, here in close(), so a refusal there leaves "old" whole.
    bench.writer.writeItem("new", Separator::none);
    bench.machine.faults().writeFault[outPath] = DosError::writeProtected;
    EXPECT_EQ(failureOf([&] { bench.writer.close(); }), FailureKind::permissionDenied);
    EXPECT_EQ(bench.machine.fileContents(outPath), "old");
}

TEST(LineWriterDiskFull, AtCloseTheFileHoldsWhatFitted) {
    Bench bench;
    bench.writer.openForWrite(outPath);
    bench.writer.writeItem("0123456789abcdef", Separator::endOfLine);
    // The item and its line end take 18 bytes and 10 are free, so the first ten characters stay in
    // the file. Opened for writing, the part that fitted is kept.
    bench.machine.faults().freeBytes = 10;
    EXPECT_EQ(failureOf([&] { bench.writer.close(); }), FailureKind::diskFull);
    EXPECT_FALSE(bench.writer.isOpen());
    EXPECT_TRUE(bench.files.empty());
    EXPECT_EQ(bench.machine.fileContents(outPath), "0123456789");
}

TEST(LineWriterDiskFull, InWriteItemTheFileIsClosedFirst) {
    // Appending, the part of the buffer that fitted is taken back.
    Bench bench;
    bench.machine.writeFile(outPath, "old\r\n");
    bench.machine.faults().freeBytes = 100;
    bench.writer.openForAppend(outPath);
    // 600 bytes are more than the buffer takes, so the disk is met inside writeItem and not at
    // close. The 100 that fit are removed again, and the file ends at its old line.
    EXPECT_EQ(failureOf([&] { bench.writer.writeItem(std::string(600, 'x'), Separator::none); }),
              FailureKind::diskFull);
    EXPECT_FALSE(bench.writer.isOpen());
    EXPECT_TRUE(bench.files.empty());
    EXPECT_EQ(bench.machine.fileContents(outPath), "old\r\n");
    // A long rest that goes out directly meets it the same way.
    Bench direct;
    direct.writer.openForWrite(outPath);
    // 700 bytes leave room for the first full buffer, so the disk runs out in the rest of the
    // item. This file was opened for writing, so all 700 remain, unlike in the append case above.
    direct.machine.faults().freeBytes = 700;
    EXPECT_EQ(failureOf([&] { direct.writer.writeItem(std::string(2000, 'y'), Separator::none); }),
              FailureKind::diskFull);
    EXPECT_FALSE(direct.writer.isOpen());
    EXPECT_EQ(direct.machine.fileContents(outPath), std::string(700, 'y'));
}

TEST(LineWriterDiskFull, CloseAllStopsAtTheFirstFailure) {
    Bench bench;
    // Shares the bench's table, so closeAll() reaches both writers. Declared after the bench, it
    // is destroyed before the table it is listed in.
    LineWriter second{bench.machine, bench.files};
    bench.writer.openForWrite(outPath);
    second.openForWrite("C:\\SECOND.TXT");
    bench.writer.writeItem("first file", Separator::endOfLine);
    second.writeItem("second file", Separator::endOfLine);
    // Four bytes are enough for "firs" and nothing else. The failure leaves closeAll() at once, so
    // the second writer stays open and listed, with its text still unwritten.
    bench.machine.faults().freeBytes = 4;
    EXPECT_EQ(failureOf([&] { bench.files.closeAll(); }), FailureKind::diskFull);
    EXPECT_FALSE(bench.writer.isOpen());
    EXPECT_TRUE(second.isOpen());
    EXPECT_TRUE(bench.files.isOpen("C:\\SECOND.TXT"));
    EXPECT_EQ(bench.machine.fileContents(outPath), "firs");
    // The end of the run drops what the disk refuses, silently.
    bench.files.closeAllDropping();
    EXPECT_FALSE(second.isOpen());
    EXPECT_TRUE(bench.files.empty());
}

} // namespace
} // namespace tolvane::output::testing
