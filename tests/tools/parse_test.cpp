// The interpreter's line parser, parameter expansion and name rules: pure
// functions, as tables.
#include "command/expand.h"
#include "command/parse.h"
#include "command/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvane::command;

namespace {

// Tables and single cases fix how a line of text becomes a Command, and how the helpers beside
// parseLine split arguments, compare labels, cut a batch file into lines, expand percent signs and
// build copy targets. Lines without a condition run through LineCase; IF lines that parse run
// through IfCase, since their result lies in the condition and the unparsed rest. Malformed IFs
// stay in the first table because they yield only a syntax error. The tests share no state, so a
// case can be added or moved freely.
struct LineCase {
    const char* line;
    Kind kind;
    bool quiet;
    const char* word; // word, label or text
    // Blanks, commas, semicolons and equals signs separate the arguments, and a switch is dropped:
    // "copy /b a,b;c=d" gives a, b, c, d. For an external program the list stays empty, as its
    // text goes to the tail.
    std::vector<std::string> arguments;
};

class ParseLineTest : public ::testing::TestWithParam<LineCase> {};

// The tail, the condition and the then text are not compared here, so a row for an external
// program or a bad IF proves nothing about them.
TEST_P(ParseLineTest, Parses) {
    const LineCase& c = GetParam();
    const Command command = parseLine(c.line);
    EXPECT_EQ(command.kind, c.kind) << c.line;
    EXPECT_EQ(command.quiet, c.quiet) << c.line;
    EXPECT_EQ(command.word, c.word) << c.line;
    EXPECT_EQ(command.arguments, c.arguments) << c.line;
}

// ECHO loses exactly one separator, so "ECHO  two  blanks " keeps a leading and a trailing blank.
// ON and OFF are switches only when nothing but blanks follows; "ECHO OFF now" is text. A
// program's name ends at a slash as well as at a blank, which makes "bgfax/send x" call bgfax.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLineTest,
    ::testing::Values(LineCase{"", Kind::empty, false, "", {}},
                      LineCase{"   ", Kind::empty, false, "", {}},
                      LineCase{"@", Kind::empty, true, "", {}},
                      LineCase{":START", Kind::label, false, "START", {}},
                      LineCase{"  :150  rest", Kind::label, false, "150", {}},
                      LineCase{"ECHO", Kind::echoQuery, false, "", {}},
                      LineCase{"echo   ", Kind::echoQuery, false, "", {}},
                      LineCase{"@ECHO OFF", Kind::echoOff, true, "", {}},
                      LineCase{"ECHO on ", Kind::echoOn, false, "", {}},
                      LineCase{"ECHO  two  blanks ", Kind::echoText, false, " two  blanks ", {}},
                      LineCase{"ECHO OFF now", Kind::echoText, false, "OFF now", {}},
                      LineCase{"ECHO.", Kind::echoText, false, "", {}},
                      LineCase{"REM COPY X Y", Kind::rem, false, "", {}},
                      LineCase{"GOTO 150", Kind::gotoLabel, false, "150", {}},
                      LineCase{"goto :start extra", Kind::gotoLabel, false, "start", {}},
                      LineCase{"GOTO", Kind::gotoLabel, false, "", {}},
                      LineCase{"COPY FAX1.REC *.BAD", Kind::copy, false, "", {"FAX1.REC", "*.BAD"}},
                      LineCase{"COPY FAX1        *.REC", Kind::copy, false, "", {"FAX1", "*.REC"}},
                      LineCase{"copy /b a,b;c=d", Kind::copy, false, "", {"a", "b", "c", "d"}},
                      LineCase{"DEL *.BAD", Kind::del, false, "", {"*.BAD"}},
                      LineCase{"ERASE X", Kind::del, false, "", {"X"}},
                      LineCase{"CD \\FAX", Kind::changeDirectory, false, "", {"\\FAX"}},
                      LineCase{"EXIT", Kind::exit, false, "", {}},
                      LineCase{"END", Kind::external, false, "END", {}},
                      LineCase{
                          "BGFAX /SEND FAX1.REC     5551234", Kind::external, false, "BGFAX", {}},
                      LineCase{"bgfax/send x", Kind::external, false, "bgfax", {}},
                      LineCase{"IF EXIST", Kind::syntaxError, false, "", {}},
                      LineCase{"IF ERRORLEVEL X GOTO 1", Kind::syntaxError, false, "", {}},
                      LineCase{"IF a==b", Kind::syntaxError, false, "", {}},
                      LineCase{"IF a=b ECHO x", Kind::syntaxError, false, "", {}}));

struct IfCase {
    const char* line;
    Condition::Test test;
    bool negated;
    // Stays 0 for the other tests. A huge number is held at 100000, as 99999999 shows.
    int level;
    const char* name;
    const char* left;
    const char* right;
    // The command after the condition, kept as raw text and not parsed along with the IF.
    const char* then;
};

class ParseIfTest : public ::testing::TestWithParam<IfCase> {};

TEST_P(ParseIfTest, Parses) {
    const IfCase& c = GetParam();
    const Command command = parseLine(c.line);
    ASSERT_EQ(command.kind, Kind::ifCommand) << c.line;
    // Must stop the test here, since the checks below dereference the condition.
    ASSERT_TRUE(command.condition);
    EXPECT_EQ(command.condition->test, c.test) << c.line;
    EXPECT_EQ(command.condition->negated, c.negated) << c.line;
    EXPECT_EQ(command.condition->level, c.level) << c.line;
    EXPECT_EQ(command.condition->name, c.name) << c.line;
    EXPECT_EQ(command.condition->left, c.left) << c.line;
    EXPECT_EQ(command.condition->right, c.right) << c.line;
    EXPECT_EQ(command.then, c.then) << c.line;
}

using T = Condition::Test;
// NOT negates only as a word of its own: in "IF NOT==NOT" it is the left side of the comparison.
// Blanks around == are dropped, while quotes stay part of the sides, so "x" is compared with its
// quotes on.
INSTANTIATE_TEST_SUITE_P(
    Conditions, ParseIfTest,
    ::testing::Values(
        IfCase{"IF ERRORLEVEL 5 GOTO 150", T::errorLevel, false, 5, "", "", "", "GOTO 150"},
        IfCase{"if not errorlevel 1 goto 100", T::errorLevel, true, 1, "", "", "", "goto 100"},
        IfCase{"IF ERRORLEVEL 99999999 X", T::errorLevel, false, 100000, "", "", "", "X"},
        IfCase{"IF EXIST FAX1.BAD GOTO 150", T::exist, false, 0, "FAX1.BAD", "", "", "GOTO 150"},
        // Two blanks: the file name is GOTO and the command 150.
        IfCase{"IF EXIST  GOTO 150", T::exist, false, 0, "GOTO", "", "", "150"},
        IfCase{"IF NOT EXIST *.REC ECHO none", T::exist, true, 0, "*.REC", "", "", "ECHO none"},
        IfCase{"IF a==b ECHO same", T::equal, false, 0, "", "a", "b", "ECHO same"},
        IfCase{"IF a == b ECHO same", T::equal, false, 0, "", "a", "b", "ECHO same"},
        IfCase{"IF NOT \"x\"==\"\" ECHO y", T::equal, true, 0, "", "\"x\"", "\"\"", "ECHO y"},
        IfCase{"IF NOT==NOT ECHO y", T::equal, false, 0, "", "NOT", "NOT", "ECHO y"}));

TEST(ParseTest, CallAndTail) {
    const Command call = parseLine("CALL SUB.BAT A B");
    EXPECT_EQ(call.kind, Kind::call);
    EXPECT_EQ(call.then, "SUB.BAT A B");
    const Command program = parseLine("BGFAX /SEND X  123");
    // The tail starts right after the name and keeps the blanks as typed, the leading one
    // included.
    EXPECT_EQ(program.tail, " /SEND X  123");
    // DOS hands a program at most 127 characters of argument text.
    const std::string tail = " /SEND FAX0001.REC " + std::string(120, '9');
    // The tail is 19 + 120 = 139 characters long, so the cut leaves 108 of the nines. The
    // program's name does not count towards the 127.
    EXPECT_EQ(parseLine("BGFAX" + tail).tail, tail.substr(0, 127));
}

TEST(ParseTest, SplitArgumentsAsTheCRuntime) {
    using V = std::vector<std::string>;
    EXPECT_EQ(splitArguments(" /SEND FAX1.REC     5551234"), (V{"/SEND", "FAX1.REC", "5551234"}));
    EXPECT_EQ(splitArguments("\ta\t b "), (V{"a", "b"}));
    EXPECT_EQ(splitArguments("\"two words\" x"), (V{"two words", "x"}));
    // A backslash before a quote makes the quote literal; backslashes before anything else stay as
    // they are, so both in the second word survive.
    EXPECT_EQ(splitArguments("a\\\"b c\\\\d"), (V{"a\"b", "c\\\\d"}));
    // Unlike the arguments of COPY, these are not split at commas or semicolons.
    EXPECT_EQ(splitArguments("a,b;c"), (V{"a,b;c"}));
    EXPECT_EQ(splitArguments("   "), V{});
}

TEST(ParseTest, LabelsMatchOnEightCharactersRegardlessOfCase) {
    EXPECT_TRUE(sameLabel("START", "start"));
    // Both names shorten to LONGLABE, so the differing last digits are not looked at.
    EXPECT_TRUE(sameLabel("LONGLABEL1", "longlabel2"));
    EXPECT_TRUE(sameLabel("150", "150"));
    // A shorter label is no prefix match: seven characters against eight differ.
    EXPECT_FALSE(sameLabel("LONGLABE", "LONGLAB"));
    EXPECT_FALSE(sameLabel("100", "150"));
}

TEST(ParseTest, BatchLines) {
    using V = std::vector<std::string>;
    EXPECT_EQ(batchLines("A\r\nB\r\n"), (V{"A", "B"}));
    EXPECT_EQ(batchLines("A\nB\rC"), (V{"A", "B", "C"}));
    // CR LF counts as one line end, so two pairs in a row leave one empty line, not three.
    EXPECT_EQ(batchLines("A\r\n\r\nB"), (V{"A", "", "B"}));
    // The character 0x1A ends the text, whatever follows. The literal is split in two because the
    // B would otherwise be read as a further hex digit of the escape.
    EXPECT_EQ(batchLines("A\r\n\x1A"
                         "B\r\n"),
              (V{"A"}));
    EXPECT_EQ(batchLines(""), V{});
}

TEST(ParseTest, ExpandParameters) {
    const std::vector<std::string> parameters{"SUB", "one", "two"};
    const std::vector<std::string> environment{"PATH=C:\\BGFAX", "Dest=5551234"};
    // %0 is the first element of the list; a parameter beyond its end expands to nothing.
    EXPECT_EQ(expandParameters("%0 %1 %2 %3.", parameters, environment), "SUB one two .");
    EXPECT_EQ(expandParameters("%DEST% %path%", parameters, environment), "5551234 C:\\BGFAX");
    EXPECT_EQ(expandParameters("100%% %NONE%x", parameters, environment), "100% x");
    // A percent sign with no partner is dropped and the text after it kept.
    EXPECT_EQ(expandParameters("50% off", parameters, environment), "50 off");
    EXPECT_EQ(expandParameters("end%", parameters, environment), "end");
}

TEST(ParseTest, CopyTargetNames) {
    EXPECT_EQ(targetName("*.BAD", "FAX1.REC"), "FAX1.BAD");
    EXPECT_EQ(targetName("*.REC", "X"), "X.REC");
    EXPECT_EQ(targetName("*.*", "FAX1.REC"), "FAX1.REC");
    EXPECT_EQ(targetName("NEW.*", "FAX1.REC"), "NEW.REC");
    EXPECT_EQ(targetName("??X*.?", "FAX1.REC"), "FAX1.R");
    // A pattern without a dot gives a name without an extension.
    EXPECT_EQ(targetName("*", "FAX1.REC"), "FAX1");
}

} // namespace
