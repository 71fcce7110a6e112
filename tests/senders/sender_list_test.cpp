// The sender list edited in place: what an entry added or removed does to
// the bytes of lists of each form (one a line, several a line, quoted,
// blanks around EOF, a CR alone, bytes after EOF), and that each result
// reads back, through the screening's reader, as the entries asked for.
#include "senders/sender_list.h"

#include "host/memory_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::senders {
namespace {

constexpr const char* listPath = "C:\\SENDERS.LST";

// Lists are written to a machine in memory and read back with readSenderList, so the tests see
// both the bytes and the entries. GoogleTest builds a new fixture for each test, so no file or
// open handle passes from one to the next.
class SenderListTest : public ::testing::Test {
  protected:
    SenderList read(const std::string& bytes) {
        machine.writeFile(listPath, bytes);
        return readSenderList(machine, files, listPath);
    }
    std::vector<std::string> values(const std::string& bytes) {
        std::vector<std::string> out;
        for (const Entry& entry : read(bytes).entries)
            out.push_back(entry.value);
        return out;
    }

    host::MemoryMachine machine;
    host::OpenFileTable files;
};

TEST_F(SenderListTest, EntriesAreReadAsTheScreeningReadsThemWithTheBytesTheyStandIn) {
    // The empty line counts as an entry with an empty value, while EOF ends the list even with
    // blanks around it, so D is not an entry.
    const std::string bytes = "A,\" B \"  ,C\r\n\r\n   EOF  \r\nD\r\n\x1A";
    const SenderList list = read(bytes);
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_EQ(list.entries[0].value, "A");
    EXPECT_EQ(list.entries[1].value, " B ");
    EXPECT_EQ(list.entries[2].value, "C");
    EXPECT_EQ(list.entries[3].value, "");
    // An entry's bytes run from its opening quote through the separator after it. Here they are
    // bytes 2 up to 10: five for the quoted text, two blanks and the comma.
    EXPECT_EQ(bytes.substr(list.entries[1].start, list.entries[1].end - list.entries[1].start),
              "\" B \"  ,");
    EXPECT_TRUE(list.endedAtEof);
    // The rest begins at the blanks before EOF, not at its E, so an edit that keeps the rest keeps
    // that line as it was.
    EXPECT_EQ(bytes.substr(list.rest), "   EOF  \r\nD\r\n\x1A");
    EXPECT_EQ(list.bytes, bytes);
}

// The reach is 500 entries. A list that fills it needs no EOF to be read, and its rest then begins
// at the end of the bytes.
TEST_F(SenderListTest, AListWithoutEofStopsAtTheReachAndTellsWhetherMoreFollows) {
    std::string full;
    for (int i = 0; i < 500; ++i)
        full += "S" + std::to_string(i) + "\r\n";
    const SenderList reach = read(full);
    EXPECT_EQ(reach.entries.size(), 500u);
    EXPECT_FALSE(reach.endedAtEof);
    EXPECT_FALSE(reach.fieldsPastReach);
    EXPECT_EQ(reach.rest, full.size());
    // An EOF straight after the 500th entry is still seen as the end and does not count as a field
    // past the reach; LATE in that place does.
    const SenderList full500 = read(full + "EOF\r\n");
    EXPECT_TRUE(full500.endedAtEof);
    EXPECT_FALSE(full500.fieldsPastReach);
    EXPECT_EQ(full500.bytes.substr(full500.rest), "EOF\r\n");
    EXPECT_TRUE(read(full + "LATE\r\nEOF\r\n").fieldsPastReach);
}

TEST_F(SenderListTest, AnEntryLineIsQuotedOnlyWhereABlankAtAnEndNeedsIt) {
    EXPECT_EQ(entryLine("JUNKFAX INC"), "JUNKFAX INC\r\n");
    EXPECT_EQ(entryLine(" JUNK"), "\" JUNK\"\r\n");
    EXPECT_EQ(entryLine("JUNK  "), "\"JUNK  \"\r\n");
    EXPECT_EQ(entryLine("   "), "\"   \"\r\n");
    EXPECT_EQ(entryLine(""), "\r\n");
    // Each line is also read back, since blanks at the ends of an unquoted field are dropped.
    // Blanks inside, as in "A  B", survive without quotes.
    for (const char* id : {"JUNKFAX INC", " JUNK", "JUNK  ", "   ", "", "A  B"})
        EXPECT_EQ(values(entryLine(id) + "EOF\r\n"), std::vector<std::string>{id}) << id;
}

// An empty string means the entry can be used. Twelve characters is the longest that passes, and
// only the exact capitals EOF are refused, so "eof" is an ordinary entry.
TEST_F(SenderListTest, AnEntryNoFaxRecordCanCarryIsTold) {
    EXPECT_EQ(entryProblem("+1 555 0100"), "");
    EXPECT_EQ(entryProblem("123456789012"), "");
    EXPECT_EQ(entryProblem(""), "");
    EXPECT_EQ(entryProblem("eof"), "");
    EXPECT_NE(entryProblem("1234567890123").find("13 characters long"), std::string::npos);
    EXPECT_NE(entryProblem("A,B").find("comma"), std::string::npos);
    EXPECT_NE(entryProblem("A\"B").find("double quote"), std::string::npos);
    EXPECT_NE(entryProblem("A\tB").find("the byte 09h"), std::string::npos);
    EXPECT_NE(entryProblem("A\x7F").find("the byte 7Fh"), std::string::npos);
    EXPECT_NE(entryProblem("\xC4RGER")
                  .find("the byte C4h, and a fax record's identifier holds "
                        "printable ASCII only"),
              std::string::npos);
    EXPECT_NE(entryProblem("EOF").find("EOF ends the list"), std::string::npos);
}

// A row is either an addition or a removal: when add holds anything, remove is not looked at. The
// indexes count from 0 in the entries that before reads as.
struct EditCase {
    const char* what;
    std::string before;
    std::vector<std::string> add;        // entries added ...
    std::vector<std::size_t> remove;     // ... or removed, by index
    std::string after;                   // the bytes then
    std::vector<std::string> readsAfter; // and the entries they read as
};

class Edits : public SenderListTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Edits, KeepTheListsFormAndReadBackAsAskedFor) {
    const EditCase& c = GetParam();
    const SenderList old = read(c.before);
    const std::string bytes = c.add.empty() ? withRemoved(old, c.remove) : withAdded(old, c.add);
    EXPECT_EQ(bytes, c.after);
    // The result goes to a second path and is read anew, so the check rests on what the reader
    // makes of the bytes and not on what the edit meant to write.
    machine.writeFile("C:\\NEW.LST", bytes);
    const SenderList written = readSenderList(machine, files, "C:\\NEW.LST");
    // readsAs reports here how many entries moved into the reach. These lists are far shorter than
    // 500, so it has to stay 0.
    std::size_t cameIn = 0;
    EXPECT_TRUE(readsAs(written, old, c.readsAfter, cameIn));
    EXPECT_EQ(cameIn, 0u);
}

// Additions go in where the rest begins, each as its own line. With "A,B,EOF" that point follows
// the second comma, so C takes the place of EOF on that line and EOF moves to the next. A removal
// takes the entry with its separator, except at the end of a shared line: removing C from "A,B,C"
// takes the comma before it and leaves the CR LF, giving "A,B".
const EditCase edits[] = {
    {"an entry added to one a line", "A\r\nEOF\r\n", {"B"}, {}, "A\r\nB\r\nEOF\r\n", {"A", "B"}},
    {"added before EOF, the bytes after it kept",
     "A,B\r\nEOF\r\nnotes\x1Amore",
     {" C", "D"},
     {},
     "A,B\r\n\" C\"\r\nD\r\nEOF\r\nnotes\x1Amore",
     {"A", "B", " C", "D"}},
    {"an empty entry added as an empty line", "EOF\r\n", {""}, {}, "\r\nEOF\r\n", {""}},
    {"added before an EOF with blanks around it",
     "A\r\n  EOF  \r\n",
     {"C "},
     {},
     "A\r\n\"C \"\r\n  EOF  \r\n",
     {"A", "C "}},
    {"added before an EOF on the entries' line",
     "A,B,EOF\r\n",
     {"C"},
     {},
     "A,B,C\r\nEOF\r\n",
     {"A", "B", "C"}},
    {"added after a CR alone", "A\rEOF", {"B"}, {}, "A\rB\r\nEOF", {"A", "B"}},
    {"added after a quoted entry", "\"A \"EOF\r\n", {"B"}, {}, "\"A \"B\r\nEOF\r\n", {"A ", "B"}},
    {"removed from one a line", "A\r\nB\r\nC\r\nEOF\r\n", {}, {1}, "A\r\nC\r\nEOF\r\n", {"A", "C"}},
    {"the last of a line: its comma goes, the line end stays",
     "A,B,C\r\nEOF\r\n",
     {},
     {2},
     "A,B\r\nEOF\r\n",
     {"A", "B"}},
    {"the middle of a line", "A,B,C\r\nEOF\r\n", {}, {1}, "A,C\r\nEOF\r\n", {"A", "C"}},
    {"the first of a line", "A,B,C\r\nEOF\r\n", {}, {0}, "B,C\r\nEOF\r\n", {"B", "C"}},
    {"two that end a line", "A,B,C\r\nEOF\r\n", {}, {1, 2}, "A\r\nEOF\r\n", {"A"}},
    {"a quoted entry", "\" A\"  ,B\r\nEOF\r\n", {}, {0}, "B\r\nEOF\r\n", {"B"}},
    {"removed before EOF, the bytes after it kept",
     "A\r\n\"B \"\r\nEOF\r\nz\x1A",
     {},
     {1},
     "A\r\nEOF\r\nz\x1A",
     {"A"}},
    {"the same entry twice", "A\r\nB\r\nA\r\nEOF\r\n", {}, {0, 2}, "B\r\nEOF\r\n", {"B"}},
    {"an empty line", "A\r\n\r\nB\r\nEOF\r\n", {}, {1}, "A\r\nB\r\nEOF\r\n", {"A", "B"}},
};

// GoogleTest wants test names that are unique and free of blanks and punctuation, so two
// descriptions must differ in their letters or digits. "an empty line" becomes "anemptyline".
INSTANTIATE_TEST_SUITE_P(SenderList, Edits, ::testing::ValuesIn(edits),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                             std::string name;
                             // isalnum is undefined for a negative value, which a plain char can
                             // hold, hence the cast.
                             for (const char c : std::string(info.param.what))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// readsAs compares both the entries and the bytes from EOF on. One entry too many or a different
// one fails it, and so does a changed tail, even when the entries are right.
TEST_F(SenderListTest, AListThatReadsOtherwiseThanExpectedIsTold) {
    const SenderList old = read("A\r\nB\r\nEOF\r\nrest");
    machine.writeFile("C:\\NEW.LST", "A\r\nEOF\r\nrest");
    const SenderList written = readSenderList(machine, files, "C:\\NEW.LST");
    std::size_t cameIn = 0;
    EXPECT_TRUE(readsAs(written, old, {"A"}, cameIn));
    EXPECT_FALSE(readsAs(written, old, {"A", "B"}, cameIn));
    EXPECT_FALSE(readsAs(written, old, {"B"}, cameIn));
    machine.writeFile("C:\\NEW.LST", "A\r\nEOF\r\nother");
    EXPECT_FALSE(readsAs(readSenderList(machine, files, "C:\\NEW.LST"), old, {"A"}, cameIn));
}

TEST_F(SenderListTest, ARemovalFromAListPastTheReachCountsTheEntriesThatComeIn) {
    std::string bytes;
    for (int i = 0; i < 500; ++i)
        bytes += "S" + std::to_string(i) + "\r\n";
    bytes += "LATE\r\nEOF\r\n";
    const SenderList old = read(bytes);
    // Removing S0 leaves 499 of the entries read before, so LATE, until now number 501, becomes
    // number 500 and starts to count.
    const std::string removed = withRemoved(old, {0});
    machine.writeFile("C:\\NEW.LST", removed);
    std::vector<std::string> expected;
    for (int i = 1; i < 500; ++i)
        expected.push_back("S" + std::to_string(i));
    std::size_t cameIn = 0;
    // LATE is not among the expected entries, yet the list passes: an entry that moved into the
    // reach is reported through cameIn and not taken as a mismatch, so the caller can tell of it.
    EXPECT_TRUE(readsAs(readSenderList(machine, files, "C:\\NEW.LST"), old, expected, cameIn));
    EXPECT_EQ(cameIn, 1u);
}

} // namespace
} // namespace tolvane::senders
