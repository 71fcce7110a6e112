// Files, attributes, searches and deletion on the POSIX machine, in a
// temporary folder that is drive C.
#include "host/memory_machine.h"
#include "host/posix_machine.h"

#include "posix_support.h"

#include <chrono>
#include <fstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace tolvane::host;
using posix_test::inChild;
using posix_test::machineIn;
using posix_test::TempFolder;

namespace {

// Gives a test two views of one folder: t works on it directly as the host sees it, m through DOS
// paths. Tests set up files on one side and check them on the other, which shows the spelling,
// mode and contents the machine really left.
class PosixFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // C is the one drive mapped, and the tests that expect invalidDrive for E: rely on that.
        // If no machine comes back, the failed assertion here keeps the test body from running
        // with a null pointer.
        m = machineIn(t.path(), "C=" + t.path());
        ASSERT_TRUE(m);
    }

    // The whole contents of a file read through the machine, or nullopt
    // when the open is refused.
    std::optional<std::string> readAll(const std::string& path) {
        Handle h = -1;
        // A refused open gives nullopt, while an empty file gives an empty string, so callers can
        // tell the two apart.
        if (m->open(path, Access::read, Sharing::compatibility, h) != DosError::none)
            return std::nullopt;
        std::string out;
        char buffer[7]; // odd-sized, to read in several pieces
        std::size_t count = 0;
        // The end of the file is a successful read of 0 bytes. A read error also ends the loop,
        // and shows up as contents that are too short.
        while (m->read(h, buffer, count) == DosError::none && count > 0)
            out.append(buffer, count);
        EXPECT_EQ(m->close(h), DosError::none);
        return out;
    }

    std::vector<std::string> search(const std::string& pattern) { return searchOn(*m, pattern); }

    // Takes the Machine interface so that the same loop can run on a second POSIX machine or on
    // the memory machine, for comparing their answers. Names are kept in the order given, since
    // the order is tested too.
    static std::vector<std::string> searchOn(Machine& machine, const std::string& pattern) {
        std::vector<std::string> names;
        FileSearch found;
        for (DosError e = machine.findFirst(pattern, found); e == DosError::none; e = found.next())
            names.push_back(found->name);
        return names;
    }

    // Declared before the machine, and members are destroyed in reverse, so the machine ends
    // before the folder it works in.
    TempFolder t;
    std::unique_ptr<PosixMachine> m;
};

TEST_F(PosixFiles, NamesAreFoundRegardlessOfLetterCase) {
    t.makeFolder("Sub");
    t.writeFile("Sub/data.txt", "lower");
    EXPECT_EQ(readAll("C:\\SUB\\DATA.TXT"), "lower");
    // hostPath gives the spelling found on the host and not the capitals of the DOS path.
    EXPECT_EQ(m->hostPath("C:\\SUB\\DATA.TXT"), t / "Sub/data.txt");
}

TEST_F(PosixFiles, TheExactCapitalisedSpellingWins) {
    t.writeFile("Mixed.Txt", "mixed");
    t.writeFile("MIXED.TXT", "capitals");
    t.writeFile("mixed.txt", "lower");
    // The capitals match exactly, so the order of the three names plays no part yet.
    EXPECT_EQ(readAll("C:\\MIXED.TXT"), "capitals");
    // With no exact spelling, the first in byte order.
    ASSERT_EQ(::remove((t / "MIXED.TXT").c_str()), 0);
    // Mixed.Txt comes before mixed.txt because 'M' is 0x4D and 'm' is 0x6D.
    EXPECT_EQ(readAll("C:\\MIXED.TXT"), "mixed");
}

TEST_F(PosixFiles, CreatedFilesGetCapitalNamesAndExistingOnesKeepTheirs) {
    t.makeFolder("out");
    Handle h = -1;
    // OUT is matched to the existing folder out, and the new file inside it gets the name
    // SEND.BAT.
    ASSERT_EQ(m->create("C:\\OUT\\SEND.BAT", h), DosError::none);
    std::size_t count = 0;
    EXPECT_EQ(m->write(h, std::string_view("BGFAX\r\n"), count), DosError::none);
    // Five letters, CR and LF: bytes are written as they are, with no change of line ends.
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(m->close(h), DosError::none);
    EXPECT_EQ(t.contents("out/SEND.BAT"), "BGFAX\r\n");

    t.writeFile("old.log", "old contents");
    ASSERT_EQ(m->create("C:\\OLD.LOG", h), DosError::none);
    EXPECT_EQ(m->close(h), DosError::none);
    EXPECT_EQ(t.contents("old.log"), ""); // cut to nothing, the spelling kept
    // A second file beside old.log would leave two host files for one DOS name.
    EXPECT_FALSE(t.exists("OLD.LOG"));
}

TEST_F(PosixFiles, RefusedOpensGiveTheirDosErrors) {
    t.makeFolder("dir");
    t.writeFile("FILE.TXT", "x");
    struct Case {
        const char* path;
        DosError error;
    };
    const Case cases[] = {
        {"C:\\MISSING.TXT", DosError::fileNotFound},
        {"C:\\NODIR\\FILE.TXT", DosError::pathNotFound},
        {"C:\\FILE.TXT\\X.TXT", DosError::pathNotFound}, // a file as a folder
        {"C:\\DIR", DosError::accessDenied},
        {"C:\\DIR\\", DosError::pathNotFound},
        {"E:\\FILE.TXT", DosError::invalidDrive},
        {"\\\\SERVER\\SHARE\\FILE.TXT", DosError::pathNotFound},
    };
    for (const Case& c : cases) {
        // Both modes give the same error, so the refusal comes from the path and not from the
        // access asked for.
        for (Access access : {Access::read, Access::readWrite}) {
            Handle h = -1;
            EXPECT_EQ(m->open(c.path, access, Sharing::denyNone, h), c.error) << c.path;
            EXPECT_EQ(m->extendedError(), c.error) << c.path;
        }
    }
    Handle h = -1;
    EXPECT_EQ(m->create("C:\\NODIR\\NEW.TXT", h), DosError::pathNotFound);
    EXPECT_EQ(m->create("C:\\DIR", h), DosError::accessDenied);
}

TEST_F(PosixFiles, ReadOnlyFilesAreProtectedEvenForRoot) {
    // Mode 0444 has no write bit for the owner, which the machine shows as the DOS read-only
    // attribute. The kernel lets root write such a file, so the refusals below have to come from
    // the machine's own look at the mode.
    t.writeFile("RO.TXT", "keep", 0444);
    EXPECT_EQ(readAll("C:\\RO.TXT"), "keep");
    Handle h = -1;
    for (Access access : {Access::write, Access::readWrite}) {
        EXPECT_EQ(m->open("C:\\RO.TXT", access, Sharing::compatibility, h), DosError::accessDenied);
        EXPECT_EQ(m->extendedError(), DosError::accessDenied);
    }
    EXPECT_EQ(m->create("C:\\RO.TXT", h), DosError::accessDenied);
    // On POSIX, deleting needs rights on the folder and not on the file, so unlink would succeed
    // here for an ordinary user as well.
    EXPECT_EQ(m->remove("C:\\RO.TXT"), DosError::accessDenied);
    EXPECT_EQ(t.contents("RO.TXT"), "keep");
}

TEST_F(PosixFiles, Remove) {
    t.makeFolder("dir");
    t.writeFile("gone.txt", "x");
    EXPECT_EQ(m->remove("C:\\GONE.TXT"), DosError::none);
    EXPECT_FALSE(t.exists("gone.txt"));
    EXPECT_EQ(m->remove("C:\\GONE.TXT"), DosError::fileNotFound);
    EXPECT_EQ(m->remove("C:\\NODIR\\X.TXT"), DosError::pathNotFound);
    // The folder is empty, yet deleting a file is not a way to remove it.
    EXPECT_EQ(m->remove("C:\\DIR"), DosError::accessDenied);
    EXPECT_TRUE(t.exists("dir"));
}

TEST_F(PosixFiles, RenameNeverReplacesAFile) {
    t.makeFolder("dir");
    t.writeFile("fax1.rec", "one");
    t.writeFile("FAX2.BAD", "two");
    EXPECT_EQ(m->rename("C:\\FAX1.REC", "C:\\FAX1.BAD"), DosError::none);
    EXPECT_EQ(t.contents("FAX1.BAD"), "one");
    EXPECT_FALSE(t.exists("fax1.rec"));
    // POSIX rename would silently put FAX1.BAD over FAX2.BAD. The machine has to refuse a taken
    // name, and the contents below show the target was not touched.
    EXPECT_EQ(m->rename("C:\\FAX1.BAD", "C:\\FAX2.BAD"), DosError::accessDenied);
    EXPECT_EQ(t.contents("FAX2.BAD"), "two");
    EXPECT_EQ(m->rename("C:\\NONE.REC", "C:\\NONE.BAD"), DosError::fileNotFound);
    EXPECT_EQ(m->rename("C:\\DIR", "C:\\DIR2"), DosError::accessDenied);
    EXPECT_EQ(m->rename("C:\\FAX1.BAD", "C:\\NODIR\\X"), DosError::pathNotFound);
    // Both files are still under their names after the refused renames.
    EXPECT_EQ(search("C:\\*.BAD"), (std::vector<std::string>{"FAX1.BAD", "FAX2.BAD"}));
}

TEST_F(PosixFiles, ReplacePutsAFileInAnothersPlaceAndFollowsALink) {
    t.makeFolder("dir");
    t.makeFolder("shared");
    t.writeFile("NEW.LST", "new");
    t.writeFile("OLD.LST", "old");
    EXPECT_EQ(m->replace("C:\\NEW.LST", "C:\\DIR"), DosError::accessDenied);
    EXPECT_EQ(m->replace("C:\\NONE.LST", "C:\\OLD.LST"), DosError::fileNotFound);
    EXPECT_EQ(m->replace("C:\\NEW.LST", "C:\\OLD.LST"), DosError::none);
    EXPECT_EQ(t.contents("OLD.LST"), "new");
    EXPECT_FALSE(t.exists("NEW.LST"));
    // A link keeps leading where it led; the file there is replaced.
    t.writeFile("shared/LIST.LST", "shared");
    // The link's target is relative, so it is resolved from the folder the link is in.
    std::filesystem::create_symlink("shared/LIST.LST", t / "LINK.LST");
    t.writeFile("NEW.LST", "newer");
    // A plain rename onto the link would replace the link itself and leave shared/LIST.LST with
    // its old contents. The machine must first find where the link leads.
    EXPECT_EQ(m->replace("C:\\NEW.LST", "C:\\LINK.LST"), DosError::none);
    EXPECT_TRUE(std::filesystem::is_symlink(t / "LINK.LST"));
    EXPECT_EQ(t.contents("shared/LIST.LST"), "newer");
    // A read-only file is the station's to protect.
    t.writeFile("NEW.LST", "newest");
    // Takes away the write bit, which makes the file read-only to DOS. The host's own rename would
    // not mind the mode of the target.
    std::filesystem::permissions(t / "OLD.LST", std::filesystem::perms::owner_read);
    EXPECT_EQ(m->replace("C:\\NEW.LST", "C:\\OLD.LST"), DosError::accessDenied);
    // "new" is what the first replace put there; "newest" did not get in.
    EXPECT_EQ(t.contents("OLD.LST"), "new");
}

TEST_F(PosixFiles, ReadWriteSeekAndTheCutOfAnEmptyWrite) {
    Handle h = -1;
    ASSERT_EQ(m->create("C:\\DATA.BIN", h), DosError::none);
    std::size_t count = 0;
    ASSERT_EQ(m->write(h, std::string_view("0123456789"), count), DosError::none);
    std::int64_t position = -1;
    // The write left the position at 10. From 4, the read of two bytes moves it to 6, and there
    // the empty write cuts the ten bytes to "012345".
    ASSERT_EQ(m->seek(h, 4, SeekFrom::start, position), DosError::none);
    EXPECT_EQ(position, 4);
    char two[2];
    ASSERT_EQ(m->read(h, two, count), DosError::none);
    EXPECT_EQ(std::string(two, count), "45");
    // A write of nothing cuts the file at the position.
    ASSERT_EQ(m->write(h, std::span<const char>(), count), DosError::none);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(m->seek(h, 0, SeekFrom::end, position), DosError::none);
    EXPECT_EQ(position, 6);
    EXPECT_EQ(m->close(h), DosError::none);
    EXPECT_EQ(t.contents("DATA.BIN"), "012345");

    EXPECT_EQ(m->close(h), DosError::invalidHandle);
    // Descriptor 0 is open in the process, but the machine did not hand it out. Handles are
    // checked against the machine's own and not passed on to the kernel as they come.
    EXPECT_EQ(m->read(0, two, count), DosError::invalidHandle); // not the machine's
    ASSERT_EQ(m->open("C:\\DATA.BIN", Access::read, Sharing::compatibility, h), DosError::none);
    // The access mode given at the open binds the handle: reading handles do not write, and
    // writing handles below do not read.
    EXPECT_EQ(m->write(h, std::string_view("x"), count), DosError::accessDenied);
    EXPECT_EQ(m->close(h), DosError::none);
    ASSERT_EQ(m->open("C:\\DATA.BIN", Access::write, Sharing::compatibility, h), DosError::none);
    EXPECT_EQ(m->read(h, two, count), DosError::accessDenied);
    EXPECT_EQ(m->close(h), DosError::none);
}

// A file, a folder and the root reach the disk; what is not there is said
// as a search would say it.
TEST_F(PosixFiles, SyncAnswersForWhatThePathNames) {
    t.makeFolder("Fax");
    t.writeFile("Fax/fax0001.tif", "fax");
    struct Case {
        const char* path;
        DosError error;
    };
    // The host names are in mixed case, so a sync has to resolve the path as an open does. A
    // missing file in a folder that exists is fileNotFound, while a missing folder is
    // pathNotFound.
    const Case cases[] = {
        {"C:\\FAX\\FAX0001.TIF", DosError::none},
        {"C:\\FAX", DosError::none},
        {"C:\\", DosError::none},
        {"C:\\FAX\\FAX0002.TIF", DosError::fileNotFound},
        {"C:\\NODIR\\FAX0001.TIF", DosError::pathNotFound},
        {"C:\\NODIR\\", DosError::pathNotFound},
        {"E:\\FAX0001.TIF", DosError::invalidDrive},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m->sync(c.path), c.error) << c.path;
        // The extended error is compared for the refusals alone; a successful sync is not expected
        // to set one.
        if (c.error != DosError::none) {
            EXPECT_EQ(m->extendedError(), c.error) << c.path;
        }
    }
    EXPECT_EQ(t.contents("Fax/fax0001.tif"), "fax");
}

// What COPY does not show of createCopy (tests/tools/posix_scripts_test.cpp
// has the umask and a target that was there): an original given as a host
// path, one its owner may not write, and one that is not there.
TEST_F(PosixFiles, ACopyGetsTheRightsOfItsOriginal) {
    // The mask belongs to the whole process and decides the mode of new files. Setting it here
    // makes the expected modes independent of who runs the test, and the destructor puts it back
    // even when an ASSERT leaves early.
    struct Umask {
        // umask has no way to read the mask without setting it; the call sets 022 and returns the
        // old one, which is kept for the destructor.
        mode_t was = ::umask(022);
        ~Umask() { ::umask(was); }
    } umask022;
    t.makeFolder("recvq");
    t.writeFile("recvq/fax000000007.tif", "fax", 0640);
    t.writeFile("RO.TIF", "fax", 0444);
    struct Case {
        std::string original;
        mode_t copy;
    };
    // 0640 is carried over as it is. 0444 gains the owner's write bit, 0200, and becomes 0644. A
    // missing original is no error: the copy is still made, with ordinary rights.
    const Case cases[] = {
        {t / "recvq/fax000000007.tif", 0640},
        {"C:\\RO.TIF", 0644},   // the owner still writes its copy
        {"C:\\NONE.TIF", 0644}, // as create() makes it
    };
    // Numbers the targets, so each case creates a file that was not there and does not inherit the
    // mode of the one before.
    int made = 0;
    for (const Case& c : cases) {
        const std::string name = "COPY" + std::to_string(++made) + ".TIF";
        Handle h = -1;
        ASSERT_EQ(m->createCopy("C:\\" + name, c.original, h), DosError::none) << c.original;
        EXPECT_EQ(m->close(h), DosError::none);
        struct stat st {};
        ASSERT_EQ(::stat((t / name).c_str(), &st), 0) << name;
        // The mask leaves the nine permission bits and drops the file type that st_mode also
        // holds.
        EXPECT_EQ(st.st_mode & 0777, c.copy) << c.original << std::oct << " " << st.st_mode;
    }
}

// Two handles appending to one file, as two processes do: neither writes
// over the other, wherever its position stood; reads still follow it.
TEST_F(PosixFiles, AppendedWritesLandAtTheEndOfTheFile) {
    t.writeFile("LOG.TXT", "old\r\n");
    Handle a = -1, b = -1;
    ASSERT_EQ(m->open("C:\\LOG.TXT", Access::append, Sharing::compatibility, a), DosError::none);
    ASSERT_EQ(m->open("C:\\LOG.TXT", Access::append, Sharing::compatibility, b), DosError::none);
    std::int64_t position = -1;
    // Moves one handle to the start, where it reads "old" and stops at 3. Its later write must
    // ignore that position.
    ASSERT_EQ(m->seek(a, 0, SeekFrom::start, position), DosError::none);
    char three[3];
    std::size_t count = 0;
    ASSERT_EQ(m->read(a, three, count), DosError::none);
    EXPECT_EQ(std::string(three, count), "old");
    ASSERT_EQ(m->write(b, std::string_view("b\r\n"), count), DosError::none);
    // The file held 5 bytes at the opens and 8 after the other handle's write. This write has to
    // land at 8: at 3 it would spoil the first line, and at 5 it would cover what the other handle
    // wrote.
    ASSERT_EQ(m->write(a, std::string_view("a\r\n"), count), DosError::none);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(m->close(a), DosError::none);
    EXPECT_EQ(m->close(b), DosError::none);
    EXPECT_EQ(t.contents("LOG.TXT"), "old\r\nb\r\na\r\n");
}

// The machine's lock is the host's flock, taken on a file it makes when
// missing; a missing folder is pathNotFound.
TEST_F(PosixFiles, LockFileHoldsAnFlockUntilTheMachineEnds) {
    t.makeFolder("fax");
    EXPECT_EQ(m->lockFile("C:\\NOWHERE\\TOLVANE.LCK"), DosError::pathNotFound);
    ASSERT_EQ(m->lockFile("C:\\FAX\\TOLVANE.LCK"), DosError::none);
    ASSERT_TRUE(t.exists("fax/TOLVANE.LCK"));
    // An flock belongs to the open file description, so opening the file again gives a rival for
    // the lock even within one process.
    const int other = ::open((t / "fax/TOLVANE.LCK").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // LOCK_NB makes the taken lock an error at once; without it the test would wait forever for a
    // lock its own process holds.
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    // Ending the machine gives up the lock, and the same descriptor that was refused can now take
    // it.
    m.reset();
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    EXPECT_TRUE(t.exists("fax/TOLVANE.LCK")) << "never deleted";
}

TEST_F(PosixFiles, AFileSizeLimitIsAFullDiskShownByAShortCount) {
    // Runs in a child process because the limit holds for the whole process and a lowered hard
    // limit cannot be raised again without privilege. The number returned names the step that
    // failed, and 0 means all passed.
    const int answer = inChild([this] {
        const rlimit limit{1000, 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
        Handle h = -1;
        if (m->create("C:\\BIG.TXT", h) != DosError::none) return 2;
        const std::string bytes(3000, 'x');
        std::size_t count = 0;
        // Of 3000 bytes the first 1000 fit, so the call succeeds with count 1000 and the next one
        // with count 0. Past the limit the kernel also raises SIGXFSZ, which by default ends the
        // process, so reaching the last return shows the signal did not kill the child.
        if (m->write(h, bytes, count) != DosError::none) return 3;
        if (count != 1000) return 4;
        if (m->write(h, bytes, count) != DosError::none || count != 0) return 5;
        if (m->close(h) != DosError::none) return 6;
        return 0;
    });
    EXPECT_EQ(answer, 0);
    // The child worked in the same folder, so the parent can check the file it left.
    EXPECT_EQ(t.contents("BIG.TXT").size(), 1000u);
}

TEST_F(PosixFiles, RunningOutOfDescriptorsIsTooManyOpenFiles) {
    t.writeFile("A.TXT", "a");
    const int answer = inChild([this] {
        // Standard streams and whatever else the child has open count towards the 16, so the exact
        // number of opens that succeed is left open; 32 tries are more than enough to meet the
        // limit.
        const rlimit limit{16, 16};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
        Handle h = -1;
        for (int i = 0; i < 32; ++i) {
            // The handle is overwritten without a close, so that descriptors pile up. They go when
            // the child exits.
            const DosError e = m->open("C:\\A.TXT", Access::read, Sharing::denyNone, h);
            if (e == DosError::tooManyOpenFiles) return 0;
            if (e != DosError::none) return 2;
        }
        return 3;
    });
    EXPECT_EQ(answer, 0);
}

TEST_F(PosixFiles, PermissionsTheKernelRefusesAreAccessDenied) {
    // The child takes another user's rights, which only root may.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to take the user nobody's rights";
    // Others may now enter and list the folder but not write in it. The child can therefore reach
    // the file and the folder below, and the refusals come from their own modes; the missing write
    // right is what stops the create of NEW.TXT.
    ASSERT_EQ(chmod(t.path().c_str(), 0755), 0);
    t.writeFile("SECRET.TXT", "x", 0600);
    t.makeFolder("closed");
    ASSERT_EQ(chmod((t / "closed").c_str(), 0700), 0);
    const int answer = inChild([this] {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (setgid(65534) != 0 || setuid(65534) != 0) return 1;
        Handle h = -1;
        if (m->open("C:\\SECRET.TXT", Access::read, Sharing::compatibility, h) !=
            DosError::accessDenied)
            return 2;
        if (m->extendedError() != DosError::accessDenied) return 3;
        // A relative name, looked up from the root of C:. Mode 0700 keeps the child from entering
        // the folder, and that must not be reported as a missing path.
        if (m->changeDirectory("CLOSED") != DosError::accessDenied) return 4;
        if (m->create("C:\\NEW.TXT", h) != DosError::accessDenied) return 5;
        return 0;
    });
    EXPECT_EQ(answer, 0);
}

TEST_F(PosixFiles, SearchesListNormalFilesWithDosNamesInOrder) {
    t.writeFile("FAX00002.REC", "2");
    t.writeFile("fax00001.rec", "1");
    t.writeFile("RO.REC", "r", 0444);     // read-only is normal
    t.writeFile("HIDDEN.REC", "h", 0641); // others' execute: hidden
    t.writeFile("SYSTEM.REC", "s", 0654); // group's execute: system
    // Nine characters before the dot, where DOS allows eight; the next file has an extension of
    // six, where three are allowed. Such files are left out and not listed under a shortened name.
    t.writeFile("LONGNAME1.REC", "l");    // no DOS name
    t.writeFile("X.RECORD", "l");         // nor this
    t.writeFile("dup.rec", "d");
    t.writeFile("DUP.REC", "D"); // one DOS name for both
    t.makeFolder("DIR.REC");
    // A link to a file is listed under the link's own name. The dangling one after it leads to
    // nothing and is left out.
    ASSERT_EQ(symlink("FAX00002.REC", (t / "link.rec").c_str()), 0);
    ASSERT_EQ(symlink("NOWHERE", (t / "DANGLE.REC").c_str()), 0);

    // Sorted by DOS name and not by creation, with lower-case host names given in capitals and the
    // two spellings of DUP.REC listed once.
    EXPECT_EQ(search("C:\\*.REC"),
              (std::vector<std::string>{"DUP.REC", "FAX00001.REC", "FAX00002.REC", "LINK.REC",
                                        "RO.REC"}));
    EXPECT_EQ(search("C:\\FAX0000?.*"), (std::vector<std::string>{"FAX00001.REC", "FAX00002.REC"}));
    // Naming a hidden file in full does not make a search show it.
    EXPECT_EQ(search("C:\\hidden.rec"), std::vector<std::string>{});
    // A name without wildcards: looked up, not listed, with the same answers.
    using Names = std::vector<std::string>;
    EXPECT_EQ(search("C:\\FAX00001.REC"), Names{"FAX00001.REC"});
    EXPECT_EQ(search("C:\\DUP.REC"), Names{"DUP.REC"});
    EXPECT_EQ(search("C:\\DIR.REC"), Names{});
    EXPECT_EQ(search("C:\\DANGLE.REC"), Names{});
    // LONGNAME1.REC must not answer to its name cut down to eight characters.
    EXPECT_EQ(search("C:\\LONGNAME.REC"), Names{});

    FileSearch found;
    EXPECT_EQ(m->findFirst("C:\\*.XYZ", found), DosError::noMoreFiles);
    // The folder exists but the pattern is empty, so nothing matches; that is noMoreFiles and not
    // a path error.
    EXPECT_EQ(m->findFirst("C:\\", found), DosError::noMoreFiles);
    EXPECT_EQ(m->findFirst("C:\\NODIR\\*.*", found), DosError::pathNotFound);
    EXPECT_EQ(m->findFirst("C:\\FAX00002.REC\\*.*", found), DosError::pathNotFound);
    EXPECT_EQ(m->findFirst("E:\\*.*", found), DosError::invalidDrive);
}

// A listing serves the lookups straight after it; what this machine makes
// or deletes shows at once, what others change once it has aged.
TEST_F(PosixFiles, AKeptListingNeverHidesAChange) {
    using Names = std::vector<std::string>;
    t.writeFile("A.REC", "a");
    EXPECT_EQ(search("C:\\*.REC"), Names{"A.REC"});
    // The lookup straight after a listing may be answered from it. That B.REC is absent is now
    // known to the machine, so its own create below must correct the listing.
    EXPECT_EQ(search("C:\\b.rec"), Names{}); // from the kept listing
    Handle h = -1;
    ASSERT_EQ(m->create("C:\\B.REC", h), DosError::none);
    ASSERT_EQ(m->close(h), DosError::none);
    // No wait is needed here, as the machine knows of its own create.
    EXPECT_EQ(search("C:\\*.REC"), (Names{"A.REC", "B.REC"}));
    ASSERT_EQ(m->remove("C:\\A.REC"), DosError::none);
    EXPECT_EQ(search("C:\\*.REC"), Names{"B.REC"});
    t.writeFile("c.rec", "c"); // behind the machine's back
    // Must last longer than the machine trusts an unwatched listing; a shorter wait could still
    // get the old answer without c.rec.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(search("C:\\*.REC"), (Names{"B.REC", "C.REC"}));
}

// A folder listed again after a program has run is watched: its listing
// then lasts from program to program.
void runQuietly(Machine& machine, const std::string& script) {
    // Starts at -1 so that a run which does not set the status cannot pass for a success.
    int status = -1;
    const std::vector<std::string> arguments = {"-c", script};
    // The program is a host path, while the script's relative names are resolved in the machine's
    // current folder, which is the root of C: in these tests.
    ASSERT_EQ(machine.execute("/bin/sh", arguments, status), DosError::none);
    ASSERT_EQ(status, 0) << script;
}

// A script that creates, renames and deletes entries while the machine
// keeps its listing: every answer is still the one a fresh listing gives.
TEST_F(PosixFiles, AKeptListingAnswersAsAFreshOneAfterAScriptChangedTheFolder) {
    using Names = std::vector<std::string>;
    for (int i = 0; i < 20; ++i) // more than one helping of matches
        t.writeFile("Q" + std::to_string(100 + i) + ".REC", "q");
    t.writeFile("dup.rec", "d");
    t.writeFile("OLD.BAD", "b");
    t.writeFile("longname1.rec", "l");
    t.makeFolder("Sub");
    t.writeFile("Sub/X.TXT", "x");
    const Names patterns = {"C:\\*.REC", "C:\\*.BAD",   "C:\\*.*",     "C:\\Q11?.REC",
                            "C:\\*",     "C:\\NEW.REC", "C:\\DUP.REC", "C:\\SEND.BAT"};
    // The first round lists the folder, and the program after it makes the next listing a watched
    // one. The second round takes that listing, which then has to stay right through the script
    // below.
    for (int round = 0; round < 2; ++round) {
        for (const std::string& pattern : patterns)
            search(pattern);
        runQuietly(*m, "true");
    }
    // Looks into the subfolder before it is swapped for another spelling, so that an answer
    // remembered from here would be found out below.
    EXPECT_EQ(m->hostPath("C:\\SUB\\X.TXT"), t / "Sub/X.TXT");

    // The steps are joined with &&, so a failure in any of them gives a non-zero status and stops
    // the test. Between them they cover a new file, renames in and out of a pattern, deletes, a
    // change of mode and a folder replaced by one spelled differently.
    runQuietly(*m, "echo n > new.rec && mv Q105.REC Q999.REC && mv OLD.BAD send.bat && "
                   "rm Q110.REC dup.rec && echo D > DUP.REC && echo h > hidden.rec && "
                   "chmod 641 hidden.rec && mkdir dir.rec && mv longname1.rec NOEXT && "
                   "mv Sub Gone && mkdir sub && echo y > sub/x.txt");
    // A new machine has no kept listing, so its answers are the standard to compare with.
    const auto fresh = machineIn(t.path(), "C=" + t.path());
    ASSERT_TRUE(fresh);
    for (const std::string& pattern : patterns)
        EXPECT_EQ(search(pattern), searchOn(*fresh, pattern)) << pattern;
    const Names queued = search("C:\\*.REC");
    // Of the 20 Q files Q110 is gone and Q105 lives on as Q999, which leaves 19; NEW.REC and
    // DUP.REC make 21. The hidden file and the folder dir.rec are not counted.
    ASSERT_EQ(queued.size(), 21u);
    EXPECT_EQ(queued.front(), "DUP.REC");
    EXPECT_EQ(queued[1], "NEW.REC");
    EXPECT_EQ(queued.back(), "Q999.REC");
    EXPECT_EQ(search("C:\\*.BAD"), Names{});
    // A star without a dot matches names without an extension, as longname1.rec now is. Under its
    // old name it had no DOS name at all.
    EXPECT_EQ(search("C:\\*"), Names{"NOEXT"});
    EXPECT_EQ(m->hostPath("C:\\SUB\\X.TXT"), t / "sub/x.txt");
    EXPECT_EQ(m->hostPath("C:\\SEND.BAT"), t / "send.bat");

    // And what this machine renames, makes and deletes itself.
    ASSERT_EQ(m->rename("C:\\Q999.REC", "C:\\Q999.BAD"), DosError::none);
    ASSERT_EQ(m->remove("C:\\DUP.REC"), DosError::none);
    Handle h = -1;
    ASSERT_EQ(m->create("C:\\A.REC", h), DosError::none);
    ASSERT_EQ(m->close(h), DosError::none);
    // Another new machine, as the first may by now have listings of its own.
    const auto again = machineIn(t.path(), "C=" + t.path());
    ASSERT_TRUE(again);
    for (const std::string& pattern : patterns)
        EXPECT_EQ(search(pattern), searchOn(*again, pattern)) << pattern;
    EXPECT_EQ(search("C:\\*.BAD"), Names{"Q999.BAD"});
    EXPECT_EQ(search("C:\\*.REC").front(), "A.REC");
}

// A fax's marks, more than one helping of them, among entries a search
// passes over (hidden, system, a folder, a name part that only begins the
// same): this machine finds what the memory machine finds, in search order,
// whether its listing is fresh or kept through changes.
TEST_F(PosixFiles, MarksAreFoundAsTheMemoryMachineFindsThem) {
    MemoryMachine memory;
    // Puts a file on both machines. The attributes become mode bits on the host: 0641 for hidden,
    // 0654 for system, 0644 for a normal file.
    const auto both = [&](const std::string& name, Attributes attributes = {}) {
        memory.writeFile("C:\\" + name, "x", attributes);
        t.writeFile(name, "x", attributes.hidden ? 0641 : attributes.system ? 0654 : 0644);
    };
    both("FAX0001.BAD");
    // Gives B01 to B11, with a zero put before the numbers below ten so that all have three
    // characters.
    for (int index = 1; index < 12; ++index)
        both((index < 10 ? "FAX0001.B0" : "FAX0001.B") + std::to_string(index));
    both("FAX0001.REC");
    both("FAX0001.BAK");
    both("FAX0001.B13", {.hidden = true});
    both("FAX0001.B14", {.system = true});
    both("FAX00011.B15");
    both("FAX0002.B16");
    memory.makeDirectory("C:\\FAX0001.B17");
    t.makeFolder("FAX0001.B17");
    const std::vector<std::string> patterns = {"FAX0001.B??", "FAX0001.*", "fax0001.b1?",
                                               "FAX000?.B??"};
    const auto agree = [&](const char* when) {
        for (const std::string& pattern : patterns) {
            std::vector<std::string> expected = searchOn(memory, "C:\\" + pattern);
            // The memory machine answers in creation order and the POSIX machine in order of
            // names. Sorting this side alone leaves the POSIX order itself under test.
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(search("C:\\" + pattern), expected) << pattern << ", " << when;
        }
    };
    agree("fresh");
    runQuietly(*m, "true"); // listed again from here on, and watched where the host can
    agree("listed again");
    // The memory machine has no shell, so the lines that follow repeat the script on it by hand.
    // The two must be changed together.
    runQuietly(*m, "mv FAX0001.B03 FAX0001.B18 && rm FAX0001.BAD && echo y > FAX0001.B19");
    ASSERT_EQ(memory.rename("C:\\FAX0001.B03", "C:\\FAX0001.B18"), DosError::none);
    ASSERT_EQ(memory.remove("C:\\FAX0001.BAD"), DosError::none);
    memory.writeFile("C:\\FAX0001.B19", "y");
    agree("changed by a program");
    // The same calls go to both through their common base. The rename can take the name
    // FAX0001.BAD because it was deleted above; a taken name would be refused.
    for (Machine* machine : {static_cast<Machine*>(m.get()), static_cast<Machine*>(&memory)}) {
        ASSERT_EQ(machine->rename("C:\\FAX0001.B01", "C:\\FAX0001.BAD"), DosError::none);
        ASSERT_EQ(machine->remove("C:\\FAX0001.B02"), DosError::none);
    }
    agree("changed by the machines");
    // B01 was renamed to BAD, B02 deleted and B03 renamed to B18, which leaves B04 as the first.
    // BAD and BAK match too, but letters sort after digits.
    EXPECT_EQ(search("C:\\" + patterns[0]).front(), "FAX0001.B04");
}

// Each match deleted as it is given, as deleteMatching does: the search
// still reaches every one.
TEST_F(PosixFiles, ASearchGoesOnWhileItsMatchesAreDeleted) {
    for (int i = 0; i < 20; ++i)
        t.writeFile("Q" + std::to_string(100 + i) + ".REC", "q");
    std::vector<std::string> deleted;
    FileSearch found;
    for (DosError e = m->findFirst("C:\\*.REC", found); e == DosError::none; e = found.next()) {
        deleted.push_back(found->name);
        // The file goes before next() is called. A search that kept its place by counting entries
        // would skip some as the rest moved up; here all 20 must still come.
        EXPECT_EQ(m->remove("C:\\" + found->name), DosError::none) << found->name;
    }
    EXPECT_EQ(deleted.size(), 20u);
    EXPECT_EQ(search("C:\\*.REC"), std::vector<std::string>{});
}

// What a watched listing cannot follow (its folder moved away, more
// changes than the host's watch holds) makes the next search list afresh.
TEST_F(PosixFiles, AListingThatCannotBeFollowedIsTakenAfresh) {
#if !defined(__linux__)
    GTEST_SKIP() << "no folder watch on this host";
#endif
    using Names = std::vector<std::string>;
    t.makeFolder("IN");
    t.writeFile("IN/A.REC", "a");
    EXPECT_EQ(search("C:\\IN\\*.REC"), Names{"A.REC"});
    runQuietly(*m, "true");
    EXPECT_EQ(search("C:\\IN\\*.REC"), Names{"A.REC"}); // watched from here on
    // A watch stays with the folder it was set on and not with its path, so it now follows WAS.
    // Changes in the new IN do not reach it, and the old listing would still show A.REC.
    ASSERT_EQ(::rename((t / "IN").c_str(), (t / "WAS").c_str()), 0);
    t.makeFolder("IN");
    t.writeFile("IN/B.REC", "b");
    EXPECT_EQ(search("C:\\IN\\*.REC"), Names{"B.REC"});

    // The value stays at 16384 if the setting cannot be read.
    int queued = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    if (queued > 100000) GTEST_SKIP() << "the watch's queue holds " << queued << " events";
    // One file more than the queue holds, and each creation is at least one event. The machine
    // does not search meanwhile, so the queue overflows and events are lost.
    for (int i = 0; i <= queued; ++i) {
        const std::string name = t / ("IN/F" + std::to_string(i) + ".REC");
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // The loop made queued + 1 files and B.REC was there before: with 16384 that is 16385 + 1 =
    // 16386.
    EXPECT_EQ(search("C:\\IN\\*.REC").size(), static_cast<std::size_t>(queued) + 2);
}

// The folder watch holds a descriptor of its own; the program's files come
// first, when the process may open no more.
TEST_F(PosixFiles, TheFolderWatchGivesItsDescriptorBackToThePrograms) {
    t.writeFile("A.TXT", "a");
    t.writeFile("Q.REC", "q");
    const int answer = inChild([this] {
        // Closes everything above the three standard streams, so that the limit set below leaves
        // exactly two descriptors, 3 and 4.
        if (close_range(3, ~0U, 0) != 0) return 1;
        if (search("C:\\*.REC") != std::vector<std::string>{"Q.REC"}) return 2;
        // After a program has run, the next search sets up the watch. That search comes once the
        // limit is in force, so the watch takes one of the two descriptors.
        runQuietly(*m, "true");
        const rlimit limit{5, 5}; // 0 to 2 and two more
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
        if (search("C:\\*.REC") != std::vector<std::string>{"Q.REC"}) return 2;
        Handle a = -1, b = -1, c = -1;
        if (m->open("C:\\A.TXT", Access::read, Sharing::denyNone, a) != DosError::none) return 3;
        // The second file fits if the watch gives up its descriptor. The third is then refused, as
        // both are held by the program's own files.
        if (m->open("C:\\A.TXT", Access::read, Sharing::denyNone, b) != DosError::none) return 4;
        if (m->open("C:\\A.TXT", Access::read, Sharing::denyNone, c) != DosError::tooManyOpenFiles)
            return 5;
        if (m->close(a) != DosError::none) return 6;
        // One descriptor is free again while the other file stays open, and the search must manage
        // with that one.
        if (search("C:\\*.REC") != std::vector<std::string>{"Q.REC"}) return 7;
        return 0;
    });
    EXPECT_EQ(answer, 0);
}

TEST_F(PosixFiles, TheClockIsTheLocalTime) {
    const DateTime now = m->now();
    // Read just after the machine's clock. Year and month are compared and nothing finer, since
    // smaller units could move on between the two readings.
    const time_t seconds = time(nullptr);
    tm local{};
    localtime_r(&seconds, &local);
    // tm_year counts from 1900 and tm_mon from 0, so a tm_year of 124 is 2024 and a tm_mon of 0 is
    // January.
    EXPECT_EQ(now.year, local.tm_year + 1900);
    EXPECT_EQ(now.month, local.tm_mon + 1);
    EXPECT_GE(now.hundredths, 0);
    EXPECT_LE(now.hundredths, 99);
    // A fixed DOS version is expected, whatever kernel the host runs.
    EXPECT_EQ(m->dosVersion().major, 6);
    EXPECT_EQ(m->dosVersion().minor, 22);
}

} // namespace
