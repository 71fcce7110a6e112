/*
 * Checks the in-memory DOS machine against the answers a program under DOS would get, from opens,
 * searches and renames to program runs, scripted keys and power cuts. A fixture test starts from a
 * new disk with two files in C:\FAX, calls the machine directly, and sets fields of faults()
 * before the call that is to fail. Helpers on the disk assert their own steps, so a broken set-up
 * is reported where it breaks. The power-loss tests build a separate disk or machine for a case or
 * seed, change it, call restorePower() and compare what is left.
 */
#include "host/memory_machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace tolvane::host;

namespace {

// The fixture's disk, and the program's ways of changing it, each in one
// piece.
struct Disk {
    // No folder is made first: writeFile brings C:\FAX into being. A.REC goes in before RO.REC,
    // and the search and listing tests rely on that order. Both files are durable from the start,
    // which is why the power-loss cases get "abc" back without a sync.
    Disk() {
        m.writeFile("C:\\FAX\\A.REC", "abc");
        m.writeFile("C:\\FAX\\RO.REC", "ro", {.readOnly = true});
    }

    // The handle is dropped, so a successful open stays open in the machine. HandlesRunOut depends
    // on that to use up its one handle.
    DosError openFor(std::string_view path, Access access = Access::read) {
        Handle h = -1;
        return m.open(path, access, Sharing::compatibility, h);
    }
    // The close at the end does not make the bytes durable; that takes a sync() of the file. A
    // failed ASSERT leaves this helper but not its caller, which goes on with the failure
    // recorded.
    void append(std::string_view path, std::string_view text) {
        Handle h = -1;
        std::size_t n = 0;
        ASSERT_EQ(m.open(path, Access::append, Sharing::compatibility, h), DosError::none);
        ASSERT_EQ(m.write(h, text, n), DosError::none);
        ASSERT_EQ(m.close(h), DosError::none);
    }
    // An existing file of the name is cut to nothing by create. Empty text is allowed: the write
    // of nothing cuts the file at position 0, where it already ends.
    void make(std::string_view path, std::string_view text) {
        Handle h = -1;
        std::size_t n = 0;
        ASSERT_EQ(m.create(path, h), DosError::none);
        ASSERT_EQ(m.write(h, text, n), DosError::none);
        ASSERT_EQ(m.close(h), DosError::none);
    }
    // Takes a file or a folder, and the two settle different things: a file's sync keeps its
    // bytes, a folder's sync keeps the creates, removes and renames of names in it.
    void sync(std::string_view path) { ASSERT_EQ(m.sync(path), DosError::none); }

    MemoryMachine m;
};

// Disk is a base class, so tests reach m and the helpers without a prefix, while the power-loss
// tables can still create a Disk by themselves. GoogleTest constructs a new fixture for each test,
// so faults and files do not carry over.
class MemoryMachineTest : public ::testing::Test, protected Disk {};

TEST_F(MemoryMachineTest, OpenRefusals) {
    // The fault is keyed by the full path, so of the rows below it touches the A.REC in C:\FAX and
    // not the one under the missing C:\NODIR.
    m.faults().sharingViolation.insert("C:\\FAX\\A.REC");
    struct Case {
        const char* path;
        Access access;
        DosError error;
        // What extendedError() gives after the open. It differs from the plain error in the last
        // row, where accessDenied hides a sharingViolation.
        DosError extended;
    } cases[] = {
        {"C:\\FAX\\NONE.REC", Access::read, DosError::fileNotFound, DosError::fileNotFound},
        {"C:\\NODIR\\A.REC", Access::read, DosError::pathNotFound, DosError::pathNotFound},
        {"Q:\\A.REC", Access::read, DosError::invalidDrive, DosError::invalidDrive},
        {"C:\\FAX", Access::read, DosError::accessDenied, DosError::accessDenied},
        {"C:\\FAX\\RO.REC", Access::write, DosError::accessDenied, DosError::accessDenied},
        {"C:\\FAX\\A.REC", Access::read, DosError::accessDenied, DosError::sharingViolation},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(openFor(c.path, c.access), c.error) << c.path;
        // Asked straight after the open it belongs to, before the next row's open can set another
        // error.
        EXPECT_EQ(m.extendedError(), c.extended) << c.path;
    }
    // The same file was refused for writing above; the read-only attribute does not stand in the
    // way of reading.
    EXPECT_EQ(openFor("C:\\FAX\\RO.REC"), DosError::none);
}

TEST_F(MemoryMachineTest, HandlesRunOut) {
    // The first open succeeds and its handle is never closed, so the second meets the limit. Both
    // ask for compatibility sharing on one file, so the refusal is about the count of handles and
    // not about sharing.
    m.faults().maxHandles = 1;
    EXPECT_EQ(openFor("C:\\FAX\\A.REC"), DosError::none);
    EXPECT_EQ(openFor("C:\\FAX\\A.REC"), DosError::tooManyOpenFiles);
}

TEST_F(MemoryMachineTest, CreateWriteReadSeek) {
    Handle h;
    ASSERT_EQ(m.create("C:\\FAX\\A.REC", h), DosError::none);
    // The fixture's "abc" is gone as soon as create returns, before anything is written.
    EXPECT_EQ(m.fileContents("C:\\FAX\\A.REC"), ""); // cut to zero
    std::size_t n = 0;
    const std::string text = "hello world";
    ASSERT_EQ(m.write(h, text, n), DosError::none);
    EXPECT_EQ(n, text.size());
    std::int64_t pos = 0;
    ASSERT_EQ(m.seek(h, 5, SeekFrom::start, pos), DosError::none);
    ASSERT_EQ(m.write(h, std::span<const char>(), n), DosError::none); // cuts at 5
    EXPECT_EQ(m.fileContents("C:\\FAX\\A.REC"), "hello");
    ASSERT_EQ(m.seek(h, 1, SeekFrom::start, pos), DosError::none);
    char buffer[8];
    // The buffer has room for 8 bytes, but from position 1 of "hello" there are 4 left, so the
    // read succeeds with n = 4. Callers must use n and not the size of the buffer.
    ASSERT_EQ(m.read(h, buffer, n), DosError::none);
    EXPECT_EQ(std::string(buffer, n), "ello");
    EXPECT_EQ(m.close(h), DosError::none);
    // A closed handle is refused and not quietly accepted a second time.
    EXPECT_EQ(m.close(h), DosError::invalidHandle);
    // One entry for two writes: the 11 bytes of text are recorded, the empty write that cut the
    // file is not.
    EXPECT_EQ(m.writeSizes(), std::vector<std::size_t>{11});

    EXPECT_EQ(m.create("C:\\FAX\\RO.REC", h), DosError::accessDenied);
    // Keyed by folder. A new name in C:\FAX is then refused with cannotMake, while a missing
    // folder is still told apart as pathNotFound.
    m.faults().directoryFull.insert("C:\\FAX");
    EXPECT_EQ(m.create("C:\\FAX\\NEW.REC", h), DosError::cannotMake);
    EXPECT_EQ(m.create("C:\\NODIR\\NEW.REC", h), DosError::pathNotFound);
}

TEST_F(MemoryMachineTest, FullDiskGivesShortWrite) {
    // Four bytes are free, so "abcdef" is taken up to "abcd" and n = 4; nothing is left for "gh"
    // and n = 0. Both calls still return none, so a caller learns of the full disk by comparing n
    // with the length it asked for.
    m.faults().freeBytes = 4;
    Handle h;
    ASSERT_EQ(m.create("C:\\OUT.TXT", h), DosError::none);
    std::size_t n = 0;
    EXPECT_EQ(m.write(h, std::string_view("abcdef"), n), DosError::none);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(m.write(h, std::string_view("gh"), n), DosError::none);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(m.fileContents("C:\\OUT.TXT"), "abcd");
    // The sizes recorded are those asked for, 6 and 2, and not those that reached the disk, 4 and
    // 0.
    EXPECT_EQ(m.writeSizes(), (std::vector<std::size_t>{6, 2}));
}

TEST_F(MemoryMachineTest, FaultsPerDriveAndPerPath) {
    Handle h;
    // Opened before the faults are set, and for both reading and writing, so that the calls below
    // reach the injected faults and are not turned away for their access mode.
    ASSERT_EQ(m.open("C:\\FAX\\A.REC", Access::readWrite, Sharing::denyNone, h), DosError::none);
    // These faults are looked up by path, yet they strike calls that pass a handle: the machine
    // goes from the handle back to the file it was opened on.
    m.faults().readFault["C:\\FAX\\A.REC"] = DosError::lockViolation;
    m.faults().writeFault["C:\\FAX\\A.REC"] = DosError::writeFault;
    m.faults().closeFault["C:\\FAX\\A.REC"] = DosError::generalFailure;
    char buffer[4];
    std::size_t n;
    EXPECT_EQ(m.read(h, buffer, n), DosError::lockViolation);
    EXPECT_EQ(m.write(h, std::string_view("x"), n), DosError::writeFault);
    EXPECT_EQ(m.close(h), DosError::generalFailure);

    // Keyed by the drive letter alone. It answers for the current directory, opens, searches and
    // removes on C:, whatever path they name.
    m.faults().driveFault['C'] = DosError::driveNotReady;
    std::string dir;
    EXPECT_EQ(m.currentDirectory('C', dir), DosError::driveNotReady);
    EXPECT_EQ(openFor("C:\\FAX\\A.REC"), DosError::driveNotReady);
    FileSearch found;
    EXPECT_EQ(m.findFirst("C:\\FAX\\*.*", found), DosError::driveNotReady);
    EXPECT_EQ(m.remove("C:\\FAX\\A.REC"), DosError::driveNotReady);
}

TEST_F(MemoryMachineTest, SearchSeesNormalFilesInCreationOrder) {
    m.writeFile("C:\\FAX\\B.REC", "");
    m.writeFile("C:\\FAX\\H.REC", "", {.hidden = true});
    m.writeFile("C:\\FAX\\S.REC", "", {.system = true});
    m.makeDirectory("C:\\FAX\\D.REC");
    m.writeFile("C:\\FAX\\0.REC", "");
    FileSearch found;
    std::vector<std::string> names;
    // findFirst and next() share one result type, so a single loop handles both; any error ends
    // it, the usual one being noMoreFiles.
    for (DosError e = m.findFirst("C:\\FAX\\*.REC", found); e == DosError::none; e = found.next())
        names.push_back(found->name);
    // 0.REC was made last and comes last, so the order is that of creation and not of names.
    // H.REC, S.REC and the folder D.REC match the pattern but are passed over; the read-only
    // RO.REC counts as a normal file.
    EXPECT_EQ(names, (std::vector<std::string>{"A.REC", "RO.REC", "B.REC", "0.REC"}));
    // No match in a folder that exists is noMoreFiles, not fileNotFound; a folder that does not
    // exist is pathNotFound.
    EXPECT_EQ(m.findFirst("C:\\FAX\\*.BAD", found), DosError::noMoreFiles);
    EXPECT_EQ(m.findFirst("C:\\NODIR\\*.*", found), DosError::pathNotFound);
}

TEST_F(MemoryMachineTest, Remove) {
    EXPECT_EQ(m.remove("C:\\FAX\\RO.REC"), DosError::accessDenied);
    EXPECT_EQ(m.remove("C:\\FAX\\NONE.REC"), DosError::fileNotFound);
    EXPECT_EQ(m.remove("C:\\FAX\\A.REC"), DosError::none);
    EXPECT_FALSE(m.fileExists("C:\\FAX\\A.REC"));
    // RO.REC is still listed, so the refused remove at the top left it alone.
    EXPECT_EQ(m.listDirectory("C:\\FAX"), std::vector<std::string>{"RO.REC"});
}

TEST_F(MemoryMachineTest, RenameNeverReplacesAFile) {
    m.addDrive('D');
    // D: gets the same folder as C:, so the refusal below comes from crossing drives and not from
    // a missing path.
    m.makeDirectory("D:\\FAX");
    m.makeDirectory("C:\\FAX\\SUB");
    EXPECT_EQ(m.rename("C:\\FAX\\A.REC", "C:\\FAX\\RO.REC"), DosError::accessDenied);
    EXPECT_EQ(m.rename("C:\\FAX\\NONE.REC", "C:\\FAX\\X"), DosError::fileNotFound);
    EXPECT_EQ(m.rename("C:\\FAX\\A.REC", "D:\\FAX\\A.BAD"), DosError::notSameDevice);
    EXPECT_EQ(m.rename("C:\\FAX\\SUB", "C:\\FAX\\SUB2"), DosError::accessDenied);
    // Works because the refused renames above left A.REC in place under its old name.
    EXPECT_EQ(m.rename("C:\\FAX\\A.REC", "C:\\FAX\\A.BAD"), DosError::none);
    EXPECT_EQ(m.fileContents("C:\\FAX\\A.BAD"), "abc");
    EXPECT_FALSE(m.fileExists("C:\\FAX\\A.REC"));
    // Read-only is the file's own business, not its name's.
    EXPECT_EQ(m.rename("C:\\FAX\\RO.REC", "C:\\FAX\\RO.BAD"), DosError::none);
    EXPECT_TRUE(m.fileExists("C:\\FAX\\RO.BAD"));
}

TEST_F(MemoryMachineTest, ReplacePutsAFileInAnothersPlace) {
    m.addDrive('D');
    m.makeDirectory("D:\\FAX");
    m.makeDirectory("C:\\FAX\\SUB");
    m.writeFile("C:\\FAX\\NEW.LST", "new");
    m.writeFile("C:\\FAX\\OLD.LST", "old");
    // Replacing allows an existing target, but not a read-only one and not a folder. NEW.LST
    // survives all the refusals, as the successful replace further down needs it.
    EXPECT_EQ(m.replace("C:\\FAX\\NEW.LST", "C:\\FAX\\RO.REC"), DosError::accessDenied);
    EXPECT_EQ(m.replace("C:\\FAX\\NEW.LST", "C:\\FAX\\SUB"), DosError::accessDenied);
    EXPECT_EQ(m.replace("C:\\FAX\\NONE.LST", "C:\\FAX\\OLD.LST"), DosError::fileNotFound);
    EXPECT_EQ(m.replace("C:\\FAX\\NEW.LST", "D:\\FAX\\OLD.LST"), DosError::notSameDevice);
    EXPECT_EQ(m.fileContents("C:\\FAX\\RO.REC"), "ro");
    EXPECT_EQ(m.replace("C:\\FAX\\NEW.LST", "C:\\FAX\\OLD.LST"), DosError::none);
    EXPECT_EQ(m.fileContents("C:\\FAX\\OLD.LST"), "new");
    EXPECT_FALSE(m.fileExists("C:\\FAX\\NEW.LST"));
    // The target need not exist; with none there, replace behaves as a plain rename.
    EXPECT_EQ(m.replace("C:\\FAX\\OLD.LST", "C:\\FAX\\FRESH.LST"), DosError::none);
    EXPECT_EQ(m.fileContents("C:\\FAX\\FRESH.LST"), "new");
}

TEST_F(MemoryMachineTest, ChangeDirectoryKeepsTheCurrentDrive) {
    m.addDrive('D');
    m.makeDirectory("D:\\ARCHIVE");
    // The current drive is E:, so a change of folder on D: below can be told apart from a change
    // of drive.
    m.setCurrent('E', "\\BGFAX");
    // Lower case and no backslash after the colon: the name is resolved from D:'s own current
    // folder, the root, giving \ARCHIVE. It becomes D:'s folder while E: stays the current drive.
    EXPECT_EQ(m.changeDirectory("d:archive"), DosError::none);
    std::string dir;
    ASSERT_EQ(m.currentDirectory('D', dir), DosError::none);
    EXPECT_EQ(dir, "\\ARCHIVE");
    EXPECT_EQ(m.currentDrive(), 'E');
    // Without a drive letter the path is looked up on the current drive, E:.
    EXPECT_EQ(m.changeDirectory("\\NONE"), DosError::pathNotFound);
    EXPECT_EQ(m.changeDirectory(""), DosError::pathNotFound);
    m.faults().accessDenied.insert("C:\\FAX");
    EXPECT_EQ(m.changeDirectory("C:\\FAX"), DosError::accessDenied);
    // The refused changes left E:'s folder as it was set at the start.
    ASSERT_EQ(m.currentDirectory('E', dir), DosError::none);
    EXPECT_EQ(dir, "\\BGFAX");
}

TEST_F(MemoryMachineTest, ExecuteRecordsAndRunsTheHandler) {
    m.setCurrent('C', "\\FAX");
    m.setProgramHandler(
        [](MemoryMachine& machine, std::string_view, const std::vector<std::string>& args) {
            // Output written by the handler is collected by the machine, and the handler's return
            // value comes back as the exit status, here 7.
            machine.writeOutput(args.empty() ? "" : args.back());
            return 7;
        });
    const std::vector<std::string> args{"/C", "SEND.BAT"};
    int status = 0;
    ASSERT_EQ(m.execute("C:\\COMMAND.COM", args, status), DosError::none);
    EXPECT_EQ(status, 7);
    ASSERT_EQ(m.executions().size(), 1u);
    // The folder is recorded as a full path, put together from the current drive and its
    // directory.
    EXPECT_EQ(m.executions()[0].directory, "C:\\FAX");
    EXPECT_EQ(m.executions()[0].arguments, args);
    EXPECT_EQ(m.output(), "SEND.BAT");

    m.faults().executeError = DosError::insufficientMemory;
    // The refusal is used up by one call, so the second execute starts normally. Without this flag
    // the error would stand for the later call too.
    m.faults().executeErrorOnce = true;
    EXPECT_EQ(m.execute("C:\\COMMAND.COM", args, status), DosError::insufficientMemory);
    EXPECT_EQ(m.execute("C:\\COMMAND.COM", args, status), DosError::none);
    EXPECT_EQ(m.executions().size(), 2u); // the refused start ran nothing

    m.addProgram("bgfax", "C:\\BGFAX\\BGFAX.EXE");
    m.addProgram("TOOL.BAT", "C:\\TOOL.BAT");
    // Programs are found whatever the letter case, and "tool" finds TOOL.BAT, so the extension may
    // be left out.
    EXPECT_EQ(m.findProgram("BgFax"), "C:\\BGFAX\\BGFAX.EXE");
    EXPECT_EQ(m.findProgram("tool"), "C:\\TOOL.BAT");
    EXPECT_EQ(m.findProgram("none"), std::nullopt);
}

TEST_F(MemoryMachineTest, KeyboardScript) {
    // Pauses are numbered from 0: the key falls in the second waitForKey and the break in the
    // third, so the first runs out its 36 ticks and returns false.
    m.keyDuringPause(1);
    m.breakDuringPause(2);
    EXPECT_FALSE(m.waitForKey(36));
    EXPECT_FALSE(m.takeBreakRequest());
    EXPECT_TRUE(m.waitForKey(55));
    EXPECT_FALSE(m.takeBreakRequest());
    // No time limit is given. The scripted break ends the wait and returns true, just as a key
    // does; takeBreakRequest tells the two apart and clears the request, so asking again gives
    // false.
    EXPECT_TRUE(m.waitForKey(std::nullopt));
    EXPECT_TRUE(m.takeBreakRequest());
    EXPECT_FALSE(m.takeBreakRequest());
    ASSERT_EQ(m.pauses().size(), 3u);
    EXPECT_EQ(m.pauses()[0].ticks, 36u);
    EXPECT_FALSE(m.pauses()[0].endedByKey);
    EXPECT_TRUE(m.pauses()[1].endedByKey);
    EXPECT_EQ(m.pauses()[2].ticks, std::nullopt);
    m.readKey();
    // Counts calls of readKey. The key that ended the second pause is not included, as waiting for
    // a key does not read it.
    EXPECT_EQ(m.keysRead(), 1);
}

TEST_F(MemoryMachineTest, PowerCutAfterTheBudget) {
    // Two more calls go through and the third throws.
    m.faults().powerCutAfter = 2;
    m.currentDrive();
    m.currentDrive();
    EXPECT_THROW(m.currentDrive(), PowerCut);
    EXPECT_THROW(m.currentDrive(), PowerCut); // the power stays off
    m.faults().powerCutAfter = 0;
    Handle h;
    EXPECT_THROW(m.create("C:\\X.TXT", h), PowerCut);
    EXPECT_FALSE(m.fileExists("C:\\X.TXT")); // the cut call did nothing
    // Four calls of currentDrive and one create. Calls that threw are counted, while the test's
    // own looks at the disk, such as fileExists, are not.
    EXPECT_EQ(m.callCount(), 5u);
}

TEST_F(MemoryMachineTest, RestorePowerEndsTheCutRun) {
    Handle h = -1;
    ASSERT_EQ(m.open("C:\\FAX\\A.REC", Access::read, Sharing::compatibility, h), DosError::none);
    // With a budget of 0 the very next call throws, while the handle opened above is still open.
    m.faults().powerCutAfter = 0;
    EXPECT_THROW(m.currentDrive(), PowerCut);
    m.restorePower();
    // The budget is cleared with the cut; otherwise the calls after it would throw again.
    EXPECT_EQ(m.faults().powerCutAfter, std::nullopt);
    EXPECT_EQ(m.close(h), DosError::invalidHandle); // the cut run's handles are gone
    EXPECT_EQ(m.currentDrive(), 'C');
}

// What a power loss leaves of the program's changes, by what was synced.
TEST_F(MemoryMachineTest, PowerLossTakesWhatWasNotSynced) {
    using Files = std::map<std::string, std::optional<std::string>>; // nullopt: no such file
    // One row is one run on a disk of its own: change acts on it, the power goes as loss says, and
    // the paths in after are compared. Paths not named there are not checked in the first
    // comparison.
    struct Case {
        const char* name;
        PowerLoss loss;
        // Returns void because the ASSERT macros used inside need a function that returns nothing.
        std::function<void(Disk&)> change;
        Files after;
    };
    const char* a = "C:\\FAX\\A.REC";
    const char* fresh = "C:\\FAX\\NEW.REC";
    const Case cases[] = {
        {"unsynced bytes are lost",
         PowerLoss::unsynced,
         [&](auto& t) { t.append(a, "def"); },
         {{a, "abc"}}},
        {"synced bytes are kept",
         PowerLoss::unsynced,
         [&](auto& t) {
             t.append(a, "def");
             t.sync(a);
         },
         {{a, "abcdef"}}},
        {"a kill keeps everything",
         PowerLoss::none,
         [&](auto& t) {
             t.append(a, "def");
             t.make(fresh, "new");
         },
         {{a, "abcdef"}, {fresh, "new"}}},
        {"a sync that is ignored keeps nothing",
         PowerLoss::unsynced,
         [&](auto& t) {
             // The sync still answers none, so the helper's assertion passes and the program
             // cannot tell that its bytes were not made durable.
             t.m.faults().syncIgnored = true;
             t.append(a, "def");
             t.sync(a);
         },
         {{a, "abc"}}},
        {"a create is undone without a sync of its folder",
         PowerLoss::unsynced,
         [&](auto& t) {
             t.make(fresh, "new");
             // This settles the bytes of the new file but not its name, which belongs to the
             // folder. With the create undone, the bytes have nothing to hang on.
             t.sync(fresh);
         },
         {{fresh, std::nullopt}}},
        {"a create in a synced folder keeps only synced bytes",
         PowerLoss::unsynced,
         [&](auto& t) {
             t.make(fresh, "new");
             // The opposite half: the name stays, but the bytes were not synced, so an empty file
             // is left.
             t.sync("C:\\FAX");
         },
         {{fresh, ""}}},
        {"a synced file in a synced folder is kept",
         PowerLoss::unsynced,
         [&](auto& t) {
             t.make(fresh, "new");
             t.sync(fresh);
             t.sync("C:\\FAX");
         },
         {{fresh, "new"}}},
        {"a remove is undone",
         PowerLoss::unsynced,
         [&](auto& t) { ASSERT_EQ(t.m.remove(a), DosError::none); },
         {{a, "abc"}}},
        {"a synced remove is kept",
         PowerLoss::unsynced,
         [&](auto& t) {
             ASSERT_EQ(t.m.remove(a), DosError::none);
             t.sync("C:\\FAX");
         },
         {{a, std::nullopt}}},
        {"a remove and a new file of the name are undone, latest first",
         PowerLoss::unsynced,
         [&](auto& t) {
             ASSERT_EQ(t.m.remove(a), DosError::none);
             // Two changes now wait in C:\FAX. Undoing the create first takes "new" away and frees
             // the name, so undoing the remove can bring "abc" back; the other order would find
             // the name taken.
             t.make(a, "new");
             t.sync(a);
         },
         {{a, "abc"}}},
        {"a rename is undone",
         PowerLoss::unsynced,
         [&](auto& t) { ASSERT_EQ(t.m.rename(a, "C:\\FAX\\A.BAD"), DosError::none); },
         {{a, "abc"}, {"C:\\FAX\\A.BAD", std::nullopt}}},
        {"a rename between folders is kept by a sync of either",
         PowerLoss::unsynced,
         [&](auto& t) {
             ASSERT_EQ(t.m.rename(a, "C:\\OLD\\A.REC"), DosError::none);
             // The rename is one change shared by both folders. Syncing the target folder settles
             // it for C:\FAX as well, so the file does not turn up in both places or in neither.
             t.sync("C:\\OLD");
         },
         {{a, std::nullopt}, {"C:\\OLD\\A.REC", "abc"}}},
        {"a replace is undone in one piece",
         PowerLoss::unsynced,
         [&](auto& t) {
             t.make(fresh, "new");
             t.sync(fresh);
             // Undoing the replace gives A.REC its "abc" again and NEW.REC its file; the create of
             // NEW.REC is then undone too, which is why that path ends up missing.
             ASSERT_EQ(t.m.replace(fresh, a), DosError::none);
         },
         {{a, "abc"}, {fresh, std::nullopt}}},
        {"a synced replace is kept",
         PowerLoss::sectors,
         [&](auto& t) {
             t.make(fresh, "new");
             t.sync(fresh);
             ASSERT_EQ(t.m.replace(fresh, a), DosError::none);
             // With bytes and folder both synced nothing is pending, so the result does not depend
             // on the seed even under sector loss.
             t.sync("C:\\FAX");
         },
         {{a, "new"}, {fresh, std::nullopt}}},
        {"an undo that no longer applies is passed over",
         PowerLoss::unsynced,
         [&](auto& t) {
             t.make(fresh, "new");
             t.sync(fresh);
             ASSERT_EQ(t.m.rename(fresh, "C:\\OLD\\NEW.REC"), DosError::none);
             t.sync("C:\\OLD"); // the rename stays, the create before it does not
         },
         {{fresh, std::nullopt}, {"C:\\OLD\\NEW.REC", "new"}}},
        {"a spared folder keeps everything",
         PowerLoss::unsynced,
         [&](auto& t) {
             t.m.faults().sparedByPowerLoss.insert("C:\\FAX");
             t.append(a, "def");
             t.make(fresh, "new");
         },
         {{a, "abcdef"}, {fresh, "new"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so neither faults nor pending changes reach the next one.
        Disk t;
        // The target folder of the rename cases. It is part of the set-up and survives the loss
        // without a sync.
        t.m.makeDirectory("C:\\OLD");
        t.m.faults().powerLoss = c.loss;
        c.change(t);
        // No cut was triggered before this; restorePower applies the chosen loss by itself.
        t.m.restorePower();
        for (const auto& [path, bytes] : c.after)
            EXPECT_EQ(t.m.fileContents(path), bytes) << path;
        // What is left is durable: a second loss takes nothing.
        const auto files = t.m.allFiles();
        t.m.restorePower();
        // Compares the whole disk, so it also covers paths the row does not name.
        EXPECT_EQ(t.m.allFiles(), files);
    }
}

// With sectors, a file written over and beyond its durable end keeps the
// size as written; each written sector is the new one or the old one whole
// (NUL bytes past the old end), one unwritten stays; the seed decides.
TEST_F(MemoryMachineTest, PowerLossBySectorsKeepsSomeOfThoseWritten) {
    constexpr std::size_t sector = 512;
    // Builds a new machine for each call, so two calls with one seed differ in nothing and must
    // give the same bytes.
    const auto afterLoss = [](std::uint32_t seed) {
        MemoryMachine machine;
        machine.writeFile("C:\\F.DAT", std::string(4 * sector, 'a'));
        machine.faults().powerLoss = PowerLoss::sectors;
        machine.faults().powerLossSeed = seed;
        Handle h = -1;
        std::int64_t at = 0;
        std::size_t n = 0;
        EXPECT_EQ(machine.open("C:\\F.DAT", Access::readWrite, Sharing::compatibility, h),
                  DosError::none);
        // Writing starts one sector in and covers sectors 1 to 4. The file grows from 2048 to 2560
        // bytes, and sector 0 is left alone. There is no sync or close before the power goes.
        EXPECT_EQ(machine.seek(h, sector, SeekFrom::start, at), DosError::none);
        EXPECT_EQ(machine.write(h, std::string(4 * sector, 'b'), n), DosError::none);
        machine.restorePower();
        return machine.fileContents("C:\\F.DAT").value_or("");
    };
    // Four written sectors with two possible fates each make at most 8 pairs; reaching all 8 shows
    // that no sector is always kept or always lost.
    std::set<std::pair<std::size_t, bool>> seen; // sector, whether it was kept
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string bytes = afterLoss(seed);
        EXPECT_EQ(bytes, afterLoss(seed)); // the same seed, the same loss
        ASSERT_EQ(bytes.size(), 5 * sector);
        EXPECT_EQ(bytes.substr(0, sector), std::string(sector, 'a'));
        for (std::size_t i = 1; i < 5; ++i) {
            const std::string piece = bytes.substr(i * sector, sector);
            // Sectors 1 to 3 held 'a' before the write. Sector 4 lay past the old end, so its old
            // state is NUL bytes.
            const std::string old(sector, i < 4 ? 'a' : '\0');
            EXPECT_TRUE(piece == std::string(sector, 'b') || piece == old) << "sector " << i;
            seen.insert({i, piece != old});
        }
    }
    EXPECT_EQ(seen.size(), 8u); // each written sector kept by one seed, lost by another
}

// With sectors, a folder undoes a random number of its latest unsynced
// changes: what is left of six creates is always the first ones.
TEST_F(MemoryMachineTest, PowerLossBySectorsUndoesTheLatestChangesOfAFolder) {
    std::set<std::size_t> kept;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Disk t;
        t.m.makeDirectory("C:\\NEW");
        t.m.faults().powerLoss = PowerLoss::sectors;
        t.m.faults().powerLossSeed = seed;
        std::vector<std::string> names;
        for (int i = 1; i <= 6; ++i) {
            names.push_back("F" + std::to_string(i) + ".DAT");
            // The files are empty, so there are no bytes to lose and just the six creates are at
            // stake.
            t.make("C:\\NEW\\" + names.back(), "");
        }
        t.m.restorePower();
        const std::vector<std::string> left = t.m.listDirectory("C:\\NEW");
        // Both lists are in creation order, so what is left must equal the start of names. With
        // two creates undone, for example, F1 to F4 remain.
        EXPECT_EQ(left, std::vector<std::string>(names.begin(), names.begin() + left.size()));
        kept.insert(left.size());
    }
    // Needs at least three different counts over the eight seeds. All or nothing, 0 and 6, would
    // give two and fail.
    EXPECT_GT(kept.size(), 2u);
}

} // namespace
