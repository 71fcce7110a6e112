// The command line as COMMAND.COM reads it: one line of text in, the command
// it names out. Pure functions over text; nothing here touches a machine.
//
// DOS separates the words of a command line with blanks and the delimiters
// tab , ; and =, and runs of them count as one. So in "IF EXIST  GOTO 150"
// (two blanks) the file name is GOTO and the command is 150.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::command {

enum class Kind {
    empty,     // nothing to do (a blank line, or only '@')
    label,     // ":NAME"
    echoQuery, // ECHO alone: "ECHO is on" / "ECHO is off"
    echoOn,
    echoOff,
    echoText, // ECHO text, or ECHO. for an empty line
    rem,
    gotoLabel,
    ifCommand,
    copy,
    del,
    changeDirectory, // CD, CHDIR
    call,
    exit,
    external, // anything else: a program or batch file by name
    syntaxError,
};

// The condition of an IF.
struct Condition {
    enum class Test { errorLevel, exist, equal };
    Test test = Test::errorLevel;
    bool negated = false;
    int level = 0;    // errorLevel: true when the last exit code is at least this
    std::string name; // exist: the file name or pattern
    std::string left; // equal: the two strings, compared byte for byte
    std::string right;
};

struct Command {
    Kind kind = Kind::empty;
    bool quiet = false; // the line began with '@': not echoed
    // The command word as typed (external), the label (label, gotoLabel,
    // without its ':'), or the text to show (echoText).
    std::string word;
    // What follows the command word, from the delimiter after it on: the
    // DOS command tail of an external program.
    std::string tail;
    // The words after the command word, delimiters dropped (COPY, DEL, CD);
    // words beginning with '/' go to switches instead.
    std::vector<std::string> arguments;
    std::vector<std::string> switches;
    // IF: the condition and the command that runs when it holds; CALL: the
    // command to run. Parsed again by the interpreter when it runs.
    std::optional<Condition> condition;
    std::string then;
};

// The longest argument text (command tail) a program or batch file gets.
inline constexpr std::size_t maxTail = 127;

// Whether a character separates words on a DOS command line.
bool isDelimiter(char c);

// One line (without its line end) as the interpreter reads it.
Command parseLine(std::string_view line);

// The words of a command tail as a DOS C runtime splits them for a
// program's argv: blanks and tabs separate, double quotes group (and are
// dropped), a backslash before a quote keeps the quote.
std::vector<std::string> splitArguments(std::string_view tail);

// The lines of a batch file: CR LF, a CR alone or an LF alone ends a line,
// the byte 1Ah ends the file.
std::vector<std::string> batchLines(std::string_view bytes);

// Whether two labels are the same to GOTO: their first eight characters,
// letter case not mattering.
bool sameLabel(std::string_view a, std::string_view b);

} // namespace tolvane::command
