// Opening, reading blocks, closing: the reader's life and every way it fails.
#include "input_support.h"

#include <functional>
#include <string>
#include <vector>

namespace tolvane::input::testing {
namespace {

using failure::FailureKind;
using host::DosError;
using host::MemoryMachine;

// Pins down how a FieldReader takes and gives back its file, and which failure kind each refused
// open or read raises. Cases prepare a machine and a table of open files, then try openPlain,
// openShared or both, as this enum tells; after a failure the reader must be closed and the table
// as empty or filled as before. Later tests follow a reader through reopening, closing by hand or
// through the table, and destruction, with a low handle limit to expose a handle that was not
// returned. The last ones read several values in one call, across commas and line ends.
enum class Variant { plain, shared, both };

struct OpenCase {
    const char* name;
    std::function<void(MemoryMachine&, host::OpenFileTable&)> setUp;
    std::string path;
    FailureKind expected;
    // The default runs the case through both opens; only a failure that belongs to one of them
    // names its variant.
    Variant variant = Variant::both;
};

void PrintTo(const OpenCase& c, std::ostream* out) {
    *out << c.name;
}

// The unused table parameter gives this the signature of OpenCase::setUp, so a case can name it
// directly.
void fileAtInput(MemoryMachine& machine, host::OpenFileTable&) {
    machine.writeFile(inputPath, "abc\r\n");
}

// Entries of the table that outlive one case.
FakeOpenFile writerOfInput{inputPath, host::OpenMode::write};
FakeOpenFile appenderOfInput{inputPath, host::OpenMode::append};

// Most cases put a readable file in place first, so that the path or the fault alone causes the
// failure. Sharing and lock violations become permissionDenied, while a denied access and a
// directory under the file's name become pathAccess.
const OpenCase openCases[] = {
    {"EmptyPath", fileAtInput, "", FailureKind::badFileNameOrNumber},
    {"Star", fileAtInput, "C:\\*.TXT", FailureKind::badFileName},
    {"QuestionMark", fileAtInput, "C:\\IN.TX?", FailureKind::badFileName},
    {"WildcardInADirectory", fileAtInput, "C:\\D*\\IN.TXT", FailureKind::badFileName},
    {"BrokenPathRule", fileAtInput, "C:\\A+B.TXT", FailureKind::badFileName},
    {"OpenForWriting",
     [](MemoryMachine& m, host::OpenFileTable& files) {
         fileAtInput(m, files);
         // The entry stands under inputPath while the case opens it in lower case, so the clash
         // must be found whatever the letter case.
         files.add(writerOfInput);
     },
     "c:\\in.txt", FailureKind::fileAlreadyOpen},
    {"OpenForAppending",
     [](MemoryMachine& m, host::OpenFileTable& files) {
         fileAtInput(m, files);
         files.add(appenderOfInput);
     },
     "C:\\IN.TXT", FailureKind::fileAlreadyOpen},
    {"UnknownDrive", fileAtInput, "Q:\\IN.TXT", FailureKind::deviceUnavailable},
    {"PathNotFound", fileAtInput, "C:\\NODIR\\IN.TXT", FailureKind::pathNotFound},
    {"NoFreeHandle",
     [](MemoryMachine& m, host::OpenFileTable& files) {
         fileAtInput(m, files);
         // The file exists and its path is good; the open fails only for want of a handle.
         m.faults().maxHandles = 0;
     },
     "C:\\IN.TXT", FailureKind::tooManyFiles},
    {"SharingViolation",
     [](MemoryMachine& m, host::OpenFileTable& files) {
         fileAtInput(m, files);
         m.faults().sharingViolation.insert(inputPath);
     },
     "C:\\IN.TXT", FailureKind::permissionDenied},
    {"LockViolation",
     [](MemoryMachine& m, host::OpenFileTable& files) {
         fileAtInput(m, files);
         m.faults().lockViolation.insert(inputPath);
     },
     "C:\\IN.TXT", FailureKind::permissionDenied},
    {"AccessDenied",
     [](MemoryMachine& m, host::OpenFileTable& files) {
         fileAtInput(m, files);
         m.faults().accessDenied.insert(inputPath);
     },
     "C:\\IN.TXT", FailureKind::pathAccess},
    {"Directory", [](MemoryMachine& m, host::OpenFileTable&) { m.makeDirectory("C:\\IN.TXT"); },
     "C:\\IN.TXT", FailureKind::pathAccess},
    {"MissingFile", fileAtInput, "C:\\OTHER.TXT", FailureKind::fileNotFound},
    {"OldDosVersionShared",
     [](MemoryMachine& m, host::OpenFileTable& files) {
         fileAtInput(m, files);
         m.faults().version = {2, 11};
     },
     "C:\\IN.TXT", FailureKind::featureUnavailable, Variant::shared},
    // The version is checked before anything else.
    {"OldDosVersionBeforeEmptyPath",
     [](MemoryMachine& m, host::OpenFileTable&) {
         // No file is written and the path is empty, which alone would give badFileNameOrNumber.
         // Getting featureUnavailable instead proves the order of the checks.
         m.faults().version = {2, 11};
     },
     "", FailureKind::featureUnavailable, Variant::shared},
};

class OpenFailure : public InputTest, public ::testing::WithParamInterface<OpenCase> {
  protected:
    // The two entries live longer than the fixture's table, so they are taken out before it goes.
    // This runs after every case, so remove must also accept an entry that was not added.
    void TearDown() override {
        files.remove(writerOfInput);
        files.remove(appenderOfInput);
    }
};

TEST_P(OpenFailure, RaisesItsKindAndOpensNothing) {
    const OpenCase& c = GetParam();
    c.setUp(machine, files);
    // The cases with a writer or appender start with a filled table, so the check at the end
    // compares with this state instead of expecting an empty one.
    const bool hadEntries = !files.empty();
    // Each condition excludes the other variant, so a case for both passes through the two blocks.
    // The second then also shows that a failed open leaves the reader fit for another try.
    if (c.variant != Variant::shared) {
        EXPECT_EQ(failureOf([&] { reader.openPlain(c.path); }), c.expected) << "openPlain";
        EXPECT_FALSE(reader.isOpen());
    }
    if (c.variant != Variant::plain) {
        EXPECT_EQ(failureOf([&] { reader.openShared(c.path); }), c.expected) << "openShared";
        EXPECT_FALSE(reader.isOpen());
    }
    EXPECT_EQ(files.empty(), !hadEntries);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFailure, ::testing::ValuesIn(openCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The version rule belongs to the shared open alone; under the same 2.11 openShared raises
// featureUnavailable.
TEST_F(InputTest, OldDosVersionStillOpensPlain) {
    machine.faults().version = {2, 11};
    openWith("abc");
    EXPECT_EQ(reader.readField(), "abc");
}

// Marks the other side of the limit: 2.11 is refused, 3.0 is accepted.
TEST_F(InputTest, DosVersionThreeOpensShared) {
    machine.faults().version = {3, 0};
    machine.writeFile(inputPath, "abc");
    reader.openShared(inputPath);
    EXPECT_EQ(reader.readField(), "abc");
}

TEST(FieldReaderOpen, ReadAccessInTheVariantsSharingMode) {
    OpenSpyMachine machine;
    host::OpenFileTable files;
    machine.writeFile(inputPath, "abc");
    FieldReader plain(machine, files);
    FieldReader shared(machine, files);
    // Both readers hold the same file at once, and the order of these two calls decides which
    // entry of machine.opens belongs to which.
    plain.openPlain(inputPath);
    shared.openShared(inputPath);
    ASSERT_EQ(machine.opens.size(), 2u);
    EXPECT_EQ(machine.opens[0].access, host::Access::read);
    EXPECT_EQ(machine.opens[0].sharing, host::Sharing::compatibility);
    EXPECT_EQ(machine.opens[1].access, host::Access::read);
    EXPECT_EQ(machine.opens[1].sharing, host::Sharing::denyNone);
}

TEST_F(InputTest, OpenStandsInTheTableUntilClosed) {
    machine.makeDirectory("C:\\FAX");
    machine.writeFile("C:\\FAX\\IN.TXT", "abc");
    machine.setCurrent('C', "\\FAX");
    // A relative name in lower case with trailing blanks: it is completed from the current
    // directory, put in capitals and trimmed, and the table knows the file by that full path only.
    reader.openPlain("in.txt  ");
    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.fullPath(), "C:\\FAX\\IN.TXT");
    EXPECT_EQ(reader.openMode(), host::OpenMode::read);
    EXPECT_TRUE(files.isOpen("C:\\FAX\\IN.TXT"));
    EXPECT_FALSE(files.isOpenForWriting("C:\\FAX\\IN.TXT"));
    reader.close();
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(files.empty());
    // Closing again does nothing; the file is untouched.
    reader.close();
    EXPECT_EQ(machine.fileContents("C:\\FAX\\IN.TXT"), "abc");
}

// The reads are interleaved on purpose. With one position between them, the first read of second
// would give "b" instead of "a".
TEST_F(InputTest, ReadersOfOneFileKeepTheirOwnPositions) {
    openWith("a,b,c");
    FieldReader second(machine, files);
    second.openShared(inputPath);
    EXPECT_EQ(reader.readField(), "a");
    EXPECT_EQ(second.readField(), "a");
    EXPECT_EQ(second.readField(), "b");
    EXPECT_EQ(reader.readField(), "b");
    EXPECT_EQ(reader.readField(), "c");
    EXPECT_EQ(second.readField(), "c");
}

TEST_F(InputTest, OpeningAnOpenReaderLetsGoOfItsFile) {
    // With a single handle the second open can succeed only if the reader gives the first one back
    // before it asks for another.
    machine.faults().maxHandles = 1;
    machine.writeFile("C:\\OTHER.TXT", "other");
    openWith("abc");
    reader.openPlain("C:\\OTHER.TXT");
    EXPECT_FALSE(files.isOpen(inputPath));
    EXPECT_TRUE(files.isOpen("C:\\OTHER.TXT"));
    EXPECT_EQ(reader.readField(), "other");
}

// The readers are closed through the table, without a call on either of them, and still have to
// report themselves closed.
TEST_F(InputTest, CloseAllClosesReaders) {
    openWith("abc");
    FieldReader second(machine, files);
    second.openPlain(inputPath);
    files.closeAll();
    EXPECT_FALSE(reader.isOpen());
    EXPECT_FALSE(second.isOpen());
    EXPECT_TRUE(files.empty());
    // Every handle went back: the machine hands out all of them again.
    machine.faults().maxHandles = 2;
    reader.openPlain(inputPath);
    second.openPlain(inputPath);
}

TEST_F(InputTest, CloseAllDroppingClosesReaders) {
    openWith("abc");
    files.closeAllDropping();
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(files.empty());
}

// The machine's error does not come out of close(): the caller sees no failure, and the reader and
// the table are cleared as after a normal close.
TEST_F(InputTest, ARefusedCloseStillClosesTheReader) {
    machine.faults().closeFault[inputPath] = DosError::accessDenied;
    openWith("abc");
    EXPECT_EQ(failureOf([&] { reader.close(); }), std::nullopt);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(files.empty());
}

TEST_F(InputTest, DestroyedReaderLeavesTheTable) {
    // One handle in all, so the open after the block works only if the destructor returned it.
    machine.faults().maxHandles = 1;
    machine.writeFile(inputPath, "x");
    {
        FieldReader scoped(machine, files);
        scoped.openPlain(inputPath);
        EXPECT_TRUE(files.isOpen(inputPath));
    }
    EXPECT_TRUE(files.empty());
    // Its handle went back, and nothing was written.
    reader.openPlain(inputPath);
    EXPECT_EQ(machine.fileContents(inputPath), "x");
}

TEST_F(InputTest, ReadingAClosedReaderIsABadFileNumber) {
    EXPECT_EQ(failureOf([&] { reader.readField(); }), FailureKind::badFileNameOrNumber);
}

struct ReadFaultCase {
    const char* name;
    DosError fault;
    FailureKind expected;
};

void PrintTo(const ReadFaultCase& c, std::ostream* out) {
    *out << c.name;
}

// Sharing, lock and access errors map to the same kinds as on a refused open. An invalid handle is
// reported like a denied access, and the two device errors have a kind each.
const ReadFaultCase readFaultCases[] = {
    {"SharingViolation", DosError::sharingViolation, FailureKind::permissionDenied},
    {"LockViolation", DosError::lockViolation, FailureKind::permissionDenied},
    {"AccessDenied", DosError::accessDenied, FailureKind::pathAccess},
    {"InvalidHandle", DosError::invalidHandle, FailureKind::pathAccess},
    {"DriveNotReady", DosError::driveNotReady, FailureKind::diskNotReady},
    {"ReadFault", DosError::readFault, FailureKind::deviceIO},
};

class ReadFault : public InputTest, public ::testing::WithParamInterface<ReadFaultCase> {};

TEST_P(ReadFault, RaisesItsKind) {
    // The fault is set before the open, yet openWith must get through, as it stands outside
    // failureOf. The error may come up only with the first field read.
    machine.faults().readFault[inputPath] = GetParam().fault;
    openWith("abc");
    EXPECT_EQ(failureOf([&] { reader.readField(); }), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadFault, ::testing::ValuesIn(readFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, ReadFieldsReadsOverLinesAndCommas) {
    openWith("a,b\r\nc\r\nd,e,f\r\n");
    EXPECT_EQ(reader.readFields(2), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reader.readFields(3), (std::vector<std::string>{"c", "d", "e"}));
    // The rest of the line is not skipped.
    EXPECT_EQ(reader.readField(), "f");
    // All six values are used up by now. Asking for none still succeeds because no read takes
    // place, while asking for one meets the end.
    EXPECT_EQ(reader.readFields(0), std::vector<std::string>{});
    EXPECT_EQ(failureOf([&] { reader.readFields(1); }), FailureKind::inputPastEnd);
}

struct ConfigCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const ConfigCase& c, std::ostream* out) {
    *out << c.name;
}

// The last value ends in a blank that must survive loading, so the files below have to quote it.
const std::vector<std::string> tenValues = {"BGFAX",
                                            "9.05",
                                            "C:\\BGFAX\\FAX\\*.FAX",
                                            "C:\\TOLVANE\\SENDERS.LST",
                                            "FAX.LOG",
                                            "5551234",
                                            "x",
                                            "C:\\BGFAX\\FAX",
                                            "18:00:00",
                                            "Y "};

// The same ten values in three layouts. In the mixed one, the blanks around 5551234 and after
// 18:00:00 are dropped because those fields are unquoted.
const ConfigCase configCases[] = {
    {"OneToALine", "BGFAX\r\n9.05\r\nC:\\BGFAX\\FAX\\*.FAX\r\nC:\\TOLVANE\\SENDERS.LST\r\n"
                   "FAX.LOG\r\n5551234\r\nx\r\nC:\\BGFAX\\FAX\r\n18:00:00\r\n\"Y \"\r\n"},
    {"OneLine", "BGFAX,9.05,C:\\BGFAX\\FAX\\*.FAX,C:\\TOLVANE\\SENDERS.LST,FAX.LOG,5551234,x,"
                "C:\\BGFAX\\FAX,18:00:00,\"Y \"\r\n"},
    {"Mixed", "BGFAX, 9.05\r\nC:\\BGFAX\\FAX\\*.FAX,C:\\TOLVANE\\SENDERS.LST\r\n"
              "FAX.LOG\r\n  5551234  ,x,C:\\BGFAX\\FAX\r\n18:00:00 ,\"Y \""},
};

class TenValues : public InputTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(TenValues, LoadAsExpected) {
    openWith(GetParam().bytes);
    EXPECT_EQ(reader.readFields(10), tenValues);
}

TEST_P(TenValues, WithNineFailsPastTheEnd) {
    std::string bytes = GetParam().bytes;
    // Removes the quoted last value and all that follows it. What is left ends in a line end or a
    // comma, and neither counts as an empty tenth field: the read after nine values meets the end.
    bytes.erase(bytes.rfind("\"Y \""));
    openWith(bytes);
    EXPECT_EQ(reader.readFields(9).size(), 9u);
    EXPECT_EQ(failureOf([&] { reader.readField(); }), FailureKind::inputPastEnd);
}

INSTANTIATE_TEST_SUITE_P(Cases, TenValues, ::testing::ValuesIn(configCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tolvane::input::testing
