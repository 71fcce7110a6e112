// The interpreter and the fax line run in-process on the memory machine,
// through the Machine interface alone: the interpreter is COMSPEC, BGFAX is
// found along PATH, both run by the machine's program handler.
#include "bgfax/bgfax.h"
#include "command/interpreter.h"
#include "host/memory_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvane;

namespace {

// Runs batch files and single commands through the command interpreter on a memory machine and
// compares the exact text they print, along with exit codes and files. A test stores its script in
// the fax folder and usually hands a line to run(), which calls the interpreter with /C. Programs
// that a script names are run by the machine's handler, which calls the fax line, a small program
// that sets the exit code, or the interpreter itself. Files last through a test, while run()
// clears the output first.
constexpr const char* fax = "C:\\FAX";

class MemoryBatch : public ::testing::Test {
  protected:
    MemoryBatch() {
        machine.makeDirectory(fax);
        machine.makeDirectory("C:\\BGFAX");
        machine.setCurrent('C', "\\FAX");
        machine.addProgram("BGFAX", "C:\\BGFAX\\BGFAX.EXE");
        machine.addProgram("SETLEVEL", "C:\\BGFAX\\SETLEVEL.EXE");
        // Paths that match neither program fall through to the interpreter, which is how COMSPEC
        // gets run. SETLEVEL does one thing: its first argument becomes the exit code, so a script
        // can set the ERRORLEVEL it needs.
        machine.setProgramHandler([](host::MemoryMachine& m, std::string_view program,
                                     const std::vector<std::string>& arguments) {
            if (program == "C:\\BGFAX\\BGFAX.EXE") return bgfax::runBgfax(m, arguments);
            if (program == "C:\\BGFAX\\SETLEVEL.EXE") return std::stoi(arguments.at(0));
            return command::runInterpreter(m, arguments, [] { return std::nullopt; });
        });
        outcomes("0");
    }
    void outcomes(const std::string& value) {
        machine.setEnvironment(
            {"PATH=C:\\BGFAX", "COMSPEC=C:\\DOS\\COMMAND.COM", "BGFAX_OUTCOMES=" + value});
    }
    void file(const std::string& name, const std::string& bytes) {
        machine.writeFile(std::string(fax) + "\\" + name, bytes);
    }
    std::string contents(const std::string& name) const {
        return machine.fileContents(std::string(fax) + "\\" + name).value_or("<missing>");
    }
    // tolvane-command /C TEXT, as the program starts it.
    int run(const std::string& text) {
        machine.clearOutput();
        return command::runInterpreter(machine, {"/C", text}, [] { return std::nullopt; });
    }
    int sendings() const {
        const std::string t = contents("BGFAX.TRN");
        int n = 0;
        // Searching again from at + 1 steps past the hit just counted. An absent transcript gives
        // the placeholder text, which holds no SEND, and counts 0.
        for (std::size_t at = t.find("SEND "); at != std::string::npos;
             at = t.find("SEND ", at + 1))
            ++n;
        return n;
    }

    host::MemoryMachine machine;
};

TEST_F(MemoryBatch, EchoesEachLineBehindThePrompt) {
    // The @ hides its own line alone, while REM is shown and prints nothing; a blank line comes
    // before each shown prompt.
    file("T.BAT", "ECHO hello\r\n@ECHO quiet\r\nREM note\r\n");
    EXPECT_EQ(run("T"), 0);
    EXPECT_EQ(machine.output(), "\r\nC:\\FAX>ECHO hello\r\nhello\r\nquiet\r\n"
                                "\r\nC:\\FAX>REM note\r\n");
}

TEST_F(MemoryBatch, EchoOffHidesTheLinesAndComesBackAfterTheBatch) {
    file("T.BAT", "@ECHO OFF\r\nECHO\r\nECHO text\r\n");
    run("T.BAT");
    EXPECT_EQ(machine.output(), "ECHO is off\r\ntext\r\n");
    run("ECHO");
    EXPECT_EQ(machine.output(), "ECHO is on\r\n");
}

TEST_F(MemoryBatch, ErrorlevelAndGoto) {
    // ERRORLEVEL n holds from n upwards, so at 3 the test for 4 fails, NOT 3 fails, and the third
    // IF jumps. Labels ignore case and compare by eight characters: Three_and_more finds
    // :THREE_AN.
    file("T.BAT", "@ECHO OFF\r\nSETLEVEL 3\r\nIF ERRORLEVEL 4 GOTO high\r\n"
                  "IF NOT ERRORLEVEL 3 GOTO low\r\nIF ERRORLEVEL 3 GOTO Three_and_more\r\n"
                  ":HIGH\r\nECHO high\r\n:LOW\r\nECHO low\r\n:THREE_AN\r\nECHO three\r\n");
    EXPECT_EQ(run("T"), 3);
    EXPECT_EQ(machine.output(), "three\r\n");
}

TEST_F(MemoryBatch, ExistAndComparison) {
    file("X.REC", "x");
    // The IF EXIST line without a file name must do nothing. A jump would find no label 150 and
    // end the batch before 4 and 5 are printed.
    file("T.BAT", "@ECHO OFF\r\nIF EXIST x.rec ECHO 1\r\nIF EXIST *.REC ECHO 2\r\n"
                  "IF NOT EXIST Y.REC ECHO 3\r\nIF EXIST  GOTO 150\r\nIF %1==a ECHO 4\r\n"
                  "IF NOT %1 == b ECHO 5\r\n");
    run("T a");
    EXPECT_EQ(machine.output(), "1\r\n2\r\n3\r\n4\r\n5\r\n");
}

TEST_F(MemoryBatch, MissingLabelEndsTheBatch) {
    file("T.BAT", "@ECHO OFF\r\nGOTO nowhere\r\nECHO after\r\n");
    run("T");
    EXPECT_EQ(machine.output(), "Label not found\r\n");
}

// As in DOS, an unknown command leaves ERRORLEVEL as it was; /C ends with it.
TEST_F(MemoryBatch, UnknownCommandAndTheScriptGoesOn) {
    file("T.BAT", "@ECHO OFF\r\nSETLEVEL 3\r\nEND\r\nECHO after\r\n");
    EXPECT_EQ(run("T"), 3);
    EXPECT_EQ(machine.output(), "Bad command or file name\r\nafter\r\n");
}

TEST_F(MemoryBatch, CopyAndDelete) {
    file("FAX1.REC", std::string("one\0two", 7));
    file("FAX2.REC", "2");
    // The * takes the base name of the source, which gives FAX1.BAD. A plain source name is not
    // listed; a pattern lists each file it copies.
    run("COPY FAX1.REC *.BAD");
    EXPECT_EQ(machine.output(), "        1 file(s) copied\r\n");
    EXPECT_EQ(contents("FAX1.BAD"), std::string("one\0two", 7));

    run("COPY *.REC *.OLD");
    EXPECT_EQ(machine.output(), "FAX1.REC\r\nFAX2.REC\r\n        2 file(s) copied\r\n");
    EXPECT_EQ(contents("FAX2.OLD"), "2");

    run("COPY NONE.REC *.BAD");
    EXPECT_EQ(machine.output(), "File not found - NONE.REC\r\n        0 file(s) copied\r\n");
    run("COPY FAX2.REC FAX2.REC");
    EXPECT_EQ(machine.output(),
              "File cannot be copied onto itself\r\n        0 file(s) copied\r\n");

    run("DEL *.OLD");
    EXPECT_EQ(machine.output(), "");
    EXPECT_FALSE(machine.fileExists("C:\\FAX\\FAX1.OLD"));
    EXPECT_FALSE(machine.fileExists("C:\\FAX\\FAX2.OLD"));
    run("DEL *.OLD");
    EXPECT_EQ(machine.output(), "File not found\r\n");
}

TEST_F(MemoryBatch, CopyIntoADirectoryAndAFullDisk) {
    machine.makeDirectory("C:\\FAX\\OUT");
    file("FAX1.REC", "12345");
    run("COPY FAX1.REC OUT");
    EXPECT_EQ(machine.fileContents("C:\\FAX\\OUT\\FAX1.REC").value_or(""), "12345");

    // Two free bytes cannot hold the five of FAX1.REC, and a copy that fails must leave no partial
    // file behind.
    machine.faults().freeBytes = 2;
    run("COPY FAX1.REC *.BAD");
    EXPECT_EQ(machine.output(), "Insufficient disk space\r\n        0 file(s) copied\r\n");
    EXPECT_FALSE(machine.fileExists("C:\\FAX\\FAX1.BAD"));
}

// The retry form of SEND.BAT with the line for an absent .BAD naming the
// queued fax's own mark, and a fax line that fails every time.
TEST_F(MemoryBatch, RetryScriptWithTheFaxLine) {
    file("FAX0001.REC", "queued fax");
    // Send 1 returns 2, so the script goes to 100, copies FAX0001.BAD and starts again. Send 2
    // returns 2 as well, but the .BAD now exists and the script goes to 150. END is an unknown
    // command there, which leaves the final code at 2.
    file("SEND.BAT", ":START\r\nBGFAX /SEND FAX0001.REC     5551234\r\n"
                     "IF ERRORLEVEL 5 GOTO 150\r\nIF ERRORLEVEL 1 GOTO 100\r\nGOTO 150\r\n"
                     ":100\r\nIF EXIST FAX0001.BAD GOTO 150\r\nCOPY FAX0001.REC *.BAD\r\n"
                     "GOTO START\r\n:150\r\nEND\r\n");
    outcomes("2");
    // As the program runs it: COMSPEC with /C and the script.
    int status = -1;
    const std::vector<std::string> arguments{"/C", "SEND.BAT"};
    ASSERT_EQ(machine.execute("C:\\DOS\\COMMAND.COM", arguments, status), host::DosError::none);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(sendings(), 2);
    EXPECT_EQ(contents("FAX0001.BAD"), "queued fax");
    EXPECT_NE(machine.output().find("C:\\FAX>BGFAX /SEND FAX0001.REC     5551234\r\n"),
              std::string::npos);
    EXPECT_NE(machine.output().find("Bad command or file name"), std::string::npos);
}

TEST_F(MemoryBatch, ABatchNamedInABatchTakesItsPlaceUnlessCalled) {
    // CALL returns to A afterwards; plain B replaces it, so nothing after that line runs. The ECHO
    // OFF of A holds in B too, whose line is not shown.
    file("A.BAT", "@ECHO OFF\r\nCALL B one\r\nECHO back\r\nB two\r\nECHO never\r\n");
    file("B.BAT", "ECHO in b %1\r\n");
    run("A");
    EXPECT_EQ(machine.output(), "in b one\r\nback\r\nin b two\r\n");
}

TEST_F(MemoryBatch, ThePromptReadsUntilExit) {
    machine.setStdinIsConsole(false);
    std::vector<std::string> typed{"ECHO hi", "EXIT", "ECHO never"};
    std::size_t next = 0;
    const int status = command::runInterpreter(machine, {}, [&]() -> std::optional<std::string> {
        if (next == typed.size()) return std::nullopt;
        return typed[next++];
    });
    EXPECT_EQ(status, 0);
    // The third line stays unread: EXIT stops the reading, not the end of the input.
    EXPECT_EQ(next, 2u);
    EXPECT_EQ(machine.output(), "C:\\FAX>ECHO hi\r\nhi\r\n\r\nC:\\FAX>EXIT\r\n");
}

} // namespace
