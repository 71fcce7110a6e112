// The fax line: scripted outcomes, the transcript, the copies of what was
// sent, and the fax record of a received fax, on the memory machine.
#include "bgfax/bgfax.h"
#include "bgfax/outcomes.h"
#include "bgfax/transcript.h"
#include "host/memory_machine.h"
#include "hylafax/bridge_log.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tolvane;
using namespace tolvane::bgfax;

namespace {

// Splits at CR LF and leaves the line ends out. A CR LF at the very end adds no empty last line:
// "a\r\nb\r\n" gives "a" and "b". Empty text gives an empty vector, so calling back() on the
// result needs text with something in it.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        // Without another CR LF, end is npos and the count is far too large; substr cuts it to
        // what is left, so an unfinished last line is still returned.
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

// Empty or blank text stands for the single outcome 0. Blanks around a number are accepted, but
// one bad item, such as the empty one after the comma in "2,", makes the whole text invalid.
// Values run from 0 to 255, the range of an exit code.
TEST(BgfaxOutcomes, Parse) {
    using V = std::vector<int>;
    const struct {
        const char* text;
        std::optional<V> outcomes;
    } cases[] = {
        {"", V{0}},
        {"  ", V{0}},
        {"2", V{2}},
        {"2,0", V{2, 0}},
        {" 2 , 0 ", V{2, 0}},
        {"5", V{5}},
        {"255", V{255}},
        {"x", std::nullopt},
        {"2,", std::nullopt},
        {",", std::nullopt},
        {"256", std::nullopt},
        {"-1", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseOutcomes(c.text), c.outcomes) << c.text;
}

// Attempts count from 1. With {2, 0}, attempt 1 gets 2, attempt 2 gets 0, and attempt 9, past the
// end, gets the last value, 0.
TEST(BgfaxOutcomes, TheLastValueRepeats) {
    const std::vector<int> once{2, 0};
    EXPECT_EQ(outcomeOf(once, 1), 2);
    EXPECT_EQ(outcomeOf(once, 2), 0);
    EXPECT_EQ(outcomeOf(once, 9), 0);
    EXPECT_EQ(outcomeOf({5}, 3), 5);
}

TEST(BgfaxTranscript, CountsSendLinesOnly) {
    EXPECT_EQ(sendingsIn(""), 0u);
    const std::string t = "SEND attempt=1 x\r\nRECEIVE date=1\r\nSEND attempt=2 y\r\n";
    EXPECT_EQ(sendingsIn(t), 2u);
    // The fields are given in the order they appear on the line: attempt, date, time, file,
    // number, result, copy.
    EXPECT_EQ(sendLine({3, "01-02-2000", "13:05:09", "FAX1.REC", "555", 2, "-"}),
              "SEND attempt=3 date=01-02-2000 time=13:05:09 file=FAX1.REC dest=555 result=2 "
              "copy=-\r\n");
}

class BgfaxLine : public ::testing::Test {
  protected:
    // The current folder is C:\FAX, so the tests can pass bare file names, and the transcript
    // lands there unless BGFAX_HOME says otherwise. The clock is set by hand, which lets the tests
    // compare whole transcript lines.
    BgfaxLine() {
        machine.makeDirectory("C:\\FAX");
        machine.makeDirectory("C:\\LINE");
        machine.setCurrent('C', "\\FAX");
        machine.setClock(host::DateTime{2000, 1, 2, 13, 5, 9, 0});
        // The length 9 has to be given: built from the literal alone, the string would stop at the
        // NUL after five bytes. The NUL and the 1A byte show that a fax is copied as binary, not
        // cut short as text.
        machine.writeFile("C:\\FAX\\FAX1.REC", std::string("bytes\0\x1A\r\n", 9));
    }
    void environment(std::vector<std::string> entries) {
        machine.setEnvironment(std::move(entries));
    }
    int bgfax(std::vector<std::string> arguments) { return runBgfax(machine, arguments); }
    // A file that is not there reads as "<missing>", so a comparison fails with a readable message
    // instead of an exception.
    std::string file(const std::string& path) const {
        return machine.fileContents(path).value_or("<missing>");
    }

    host::MemoryMachine machine;
};

// The attempt number goes on from call to call and picks the outcome: 2 for the first, 0 for the
// second, and 0 again for the third because the last value repeats. The third call gives no
// number, so it differs from the delivery before it and is sent as a fax of its own.
TEST_F(BgfaxLine, ScriptedFailureThenSuccessKeepsACopy) {
    environment({"BGFAX_OUTCOMES=2,0"});
    EXPECT_EQ(bgfax({"/SEND", "fax1.rec", "5551234"}), 2);
    EXPECT_EQ(bgfax({"/send", "FAX1.REC", "5551234"}), 0);
    EXPECT_EQ(bgfax({"/SEND", "FAX1.REC"}), 0);
    EXPECT_EQ(file("C:\\FAX\\BGFAX.TRN"),
              "SEND attempt=1 date=01-02-2000 time=13:05:09 file=fax1.rec dest=5551234 "
              "result=2 copy=-\r\n"
              "SEND attempt=2 date=01-02-2000 time=13:05:09 file=FAX1.REC dest=5551234 "
              "result=0 copy=S0000002.SNT\r\n"
              "SEND attempt=3 date=01-02-2000 time=13:05:09 file=FAX1.REC dest= "
              "result=0 copy=S0000003.SNT\r\n");
    // The copy is named after the attempt, not after a count of copies. Attempt 1 failed and left
    // none, so the first copy is number 2.
    EXPECT_EQ(file("C:\\FAX\\S0000002.SNT"), std::string("bytes\0\x1A\r\n", 9));
    EXPECT_FALSE(machine.fileExists("C:\\FAX\\S0000001.SNT"));
    // Each call first says that it is the simulated line.
    const std::string notice =
        "BGFAX: the simulated fax line of TOLVANE's stand-ins: nothing is transmitted\r\n";
    EXPECT_EQ(machine.output(), notice + "BGFAX: fax1.rec to 5551234: failed with 2\r\n" + notice +
                                    "BGFAX: FAX1.REC to 5551234: sent\r\n" + notice +
                                    "BGFAX: FAX1.REC to (no number): sent\r\n");
}

TEST_F(BgfaxLine, MissingFileIsRecordedAndNotWorthRetrying) {
    EXPECT_EQ(bgfax({"/SEND", "NONE.REC", "5551234"}), fileMissing);
    // The wildcard is not expanded: although FAX1.REC matches it, the call ends with the same code
    // as an absent file.
    EXPECT_EQ(bgfax({"/SEND", "*.REC", "5551234"}), fileMissing);
    // The retry form of SEND.BAT leaves its loop at ERRORLEVEL 5 or higher. A lower code here
    // would make it try again for a fax that cannot be read.
    EXPECT_GE(fileMissing, 5);
    EXPECT_EQ(sendingsIn(file("C:\\FAX\\BGFAX.TRN")), 2u);
    EXPECT_NE(file("C:\\FAX\\BGFAX.TRN").find("file=NONE.REC dest=5551234 result=6 copy=-"),
              std::string::npos);
    // The operator hears why on standard error.
    EXPECT_EQ(machine.diagnostics(),
              "bgfax: cannot send: reading the fax C:\\FAX\\NONE.REC: File not found\n"
              "bgfax: cannot send: reading the fax C:\\FAX\\*.REC: not the DOS name of one "
              "file\n");
}

TEST_F(BgfaxLine, ATranscriptThatCannotBeWrittenSaysWhy) {
    // The transcript exists but is read-only, so it is the append that fails, and the call returns
    // lineFault even though the fax itself can be read.
    machine.writeFile("C:\\FAX\\BGFAX.TRN", "", host::Attributes{.readOnly = true});
    EXPECT_EQ(bgfax({"/SEND", "FAX1.REC", "1"}), lineFault);
    EXPECT_EQ(machine.diagnostics(), "bgfax: cannot write the transcript: appending to "
                                     "C:\\FAX\\BGFAX.TRN: Access denied\n");
}

TEST_F(BgfaxLine, HomeFolderAndBadSettings) {
    // A relative home is resolved from the current folder: ..\LINE seen from C:\FAX is C:\LINE.
    // The transcript then goes there and not to the current folder.
    environment({"BGFAX_HOME=..\\LINE", "BGFAX_OUTCOMES=5"});
    EXPECT_EQ(bgfax({"/SEND", "FAX1.REC", "1"}), 5);
    EXPECT_EQ(sendingsIn(file("C:\\LINE\\BGFAX.TRN")), 1u);
    EXPECT_FALSE(machine.fileExists("C:\\FAX\\BGFAX.TRN"));

    environment({"BGFAX_OUTCOMES=two"});
    EXPECT_EQ(bgfax({"/SEND", "FAX1.REC", "1"}), lineFault);
    environment({"BGFAX_HOME=C:\\NONE"});
    EXPECT_EQ(bgfax({"/SEND", "FAX1.REC", "1"}), lineFault);
    EXPECT_EQ(bgfax({}), lineFault);
    EXPECT_EQ(bgfax({"/SEND"}), lineFault);
    EXPECT_EQ(bgfax({"/FLY", "X"}), lineFault);
}

// A fax the line delivered, asked for again: answered as sent from its
// memory, without a copy, unless it is another fax (another folder, name,
// number or bytes), a day has passed, its copy never came, or /AGAIN asks.
TEST_F(BgfaxLine, AFaxThatWentIsNotSentAgainWithinADay) {
    // These two files hold the same bytes as FAX1.REC, so each of them differs from the delivered
    // fax in one point only, its folder or its name.
    machine.makeDirectory("C:\\OTHER");
    machine.writeFile("C:\\OTHER\\FAX1.REC", std::string("bytes\0\x1A\r\n", 9));
    machine.writeFile("C:\\FAX\\FAX2.REC", std::string("bytes\0\x1A\r\n", 9));
    // From attempt 2 on, a real sending returns 5. A 0 after that therefore shows that the line
    // answered from its memory.
    environment({"BGFAX_HOME=C:\\LINE", "BGFAX_OUTCOMES=0,5"}); // the second attempt would fail
    ASSERT_EQ(bgfax({"/SEND", "FAX1.REC", "5551234"}), 0);
    EXPECT_EQ(
        file("C:\\LINE\\BGFAX.DLV"),
        "SENT attempt=1 date=01-02-2000 time=13:05:09 copy=S0000001.SNT "
        "key=" +
            hylafax::faxKey("C:\\FAX", "FAX1.REC", "5551234", std::string("bytes\0\x1A\r\n", 9)) +
            " fax=C:\\FAX\\FAX1.REC dest=5551234\r\n");
    EXPECT_FALSE(machine.fileExists("C:\\LINE\\S0000001.TMP"));

    machine.clearOutput();
    machine.setClock(host::DateTime{2000, 1, 3, 13, 5, 8, 0}); // a second short of a day
    // The lower-case name and switch still match the delivery of FAX1.REC. The request takes
    // attempt number 2 in the transcript, but the scripted 5 is not used.
    EXPECT_EQ(bgfax({"/send", "fax1.rec", "5551234"}), 0);
    EXPECT_EQ(linesOf(file("C:\\LINE\\BGFAX.TRN")).back(),
              "SEND attempt=2 date=01-03-2000 time=13:05:08 file=fax1.rec dest=5551234 result=0 "
              "copy=- already=1");
    EXPECT_EQ(machine.output(),
              "BGFAX: the simulated fax line of TOLVANE's stand-ins: nothing is transmitted\r\n"
              "BGFAX: fax1.rec to 5551234: already sent as job 1 at 13:05:09\r\n");
    EXPECT_EQ(machine.diagnostics(), "bgfax: fax1.rec to 5551234: already sent as job 1 at "
                                     "13:05:09\n");
    EXPECT_FALSE(machine.fileExists("C:\\LINE\\S0000002.SNT"));

    // Another fax each time: each is sent, and the scripted 5 ends it.
    const std::vector<std::vector<std::string>> others = {
        {"/SEND", "C:\\OTHER\\FAX1.REC", "5551234"}, // another folder
        {"/SEND", "FAX2.REC", "5551234"},            // another name
        {"/SEND", "FAX1.REC", "5551235"},            // another number
        {"/SEND", "/AGAIN", "FAX1.REC", "5551234"},  // sent all the same
    };
    for (const auto& arguments : others)
        EXPECT_EQ(bgfax(arguments), 5) << arguments[1] << " " << arguments.back();
    machine.writeFile("C:\\FAX\\FAX1.REC", "other bytes");
    EXPECT_EQ(bgfax({"/SEND", "FAX1.REC", "5551234"}), 5);
    // The first bytes are put back so that only the time differs in the next call. At exactly 24
    // hours the delivery no longer counts, while one second earlier it did.
    machine.writeFile("C:\\FAX\\FAX1.REC", std::string("bytes\0\x1A\r\n", 9));
    machine.setClock(host::DateTime{2000, 1, 3, 13, 5, 9, 0}); // a day after
    EXPECT_EQ(bgfax({"/SEND", "FAX1.REC", "5551234"}), 5);
    // Attempt 1 was sent, 2 was answered from memory, 3 to 6 are the loop, 7 had other bytes and 8
    // came a day later. The failed ones add nothing to the deliveries, which still hold one line.
    EXPECT_EQ(sendingsIn(file("C:\\LINE\\BGFAX.TRN")), 8u);
    EXPECT_EQ(linesOf(file("C:\\LINE\\BGFAX.DLV")).size(), 1u);

    // A delivery whose copy never came (cut short before it went) is none.
    environment({"BGFAX_HOME=C:\\LINE"});
    // The clock goes back to 51 seconds after the first delivery, well within the day, so the
    // removed copy is the only reason left to send again.
    machine.setClock(host::DateTime{2000, 1, 2, 13, 6, 0, 0});
    machine.remove("C:\\LINE\\S0000001.SNT");
    EXPECT_EQ(bgfax({"/SEND", "FAX1.REC", "5551234"}), 0);
    EXPECT_EQ(file("C:\\LINE\\S0000009.SNT"), std::string("bytes\0\x1A\r\n", 9));
    // Attempt 9 was delivered and its copy is there, so asking once more is answered from memory,
    // now naming job 9 instead of job 1.
    EXPECT_EQ(bgfax({"/SEND", "FAX1.REC", "5551234"}), 0);
    EXPECT_NE(machine.output().find("already sent as job 9 at 13:06:00"), std::string::npos)
        << machine.output();
}

TEST_F(BgfaxLine, ReceiveWritesTheFaxAndItsRecord) {
    EXPECT_EQ(bgfax({"/RECEIVE", "fax0002.fax", "JUNKFAX", "C:\\FAX\\NEWFAX.DAT"}), 0);
    EXPECT_EQ(file("C:\\FAX\\FAX0002.FAX"),
              "SIMULATED FAX\r\nFROM: JUNKFAX\r\nRECEIVED: 01-02-2000 13:05:09\r\n");
    // The name is stored in capitals, and the sender is padded with blanks to 12 columns.
    EXPECT_EQ(file("C:\\FAX\\NEWFAX.DAT"),
              "BGFAX,1,RX 01-02-2000 13:05:09 PORT 1   FAX0002.FAX  JUNKFAX     \r\n");
    EXPECT_EQ(sendingsIn(file("C:\\FAX\\BGFAX.TRN")), 0u);
    // The count above would also be 0 without a transcript; this shows that the reception was
    // written down.
    EXPECT_NE(file("C:\\FAX\\BGFAX.TRN").find("RECEIVE "), std::string::npos);

    // Twelve characters fit a DOS 8.3 name, yet this is refused, while the 11 of FAX0002.FAX pass.
    EXPECT_EQ(bgfax({"/RECEIVE", "FAX00002.FAX", "X", "R.DAT"}), lineFault); // 12 characters
    EXPECT_EQ(bgfax({"/RECEIVE", "A+B", "X", "R.DAT"}), lineFault);
    // Thirteen characters do not fit the sender's 12 columns.
    EXPECT_EQ(bgfax({"/RECEIVE", "X.FAX", "THIRTEEN CHAR", "R.DAT"}), lineFault);
    // Commas separate the leading fields of the record, so a sender with a comma in it is refused.
    EXPECT_EQ(bgfax({"/RECEIVE", "X.FAX", "A,B", "R.DAT"}), lineFault);
    EXPECT_EQ(bgfax({"/RECEIVE", "X.FAX", "ID", "C:\\NONE\\R.DAT"}), lineFault);
}

} // namespace
