#include "command/parse.h"

#include "host/decimal.h"
#include "host/dos_path.h"

#include <cstddef>

namespace tolvane::command {

namespace {

constexpr std::size_t labelLength = 8;
// An ERRORLEVEL beyond any exit code; larger numbers are held at it.
constexpr int levelLimit = 100000;

using host::dospath::capitals;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads words off a line: skip() passes delimiters, word() takes the next
// run of characters up to a delimiter (or up to a character of `stops`).
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void skip() {
        while (pos_ < text_.size() && isDelimiter(text_[pos_]))
            ++pos_;
    }
    std::string_view word(std::string_view stops = {}) {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !isDelimiter(text_[pos_]) &&
               stops.find(text_[pos_]) == std::string_view::npos)
            ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // The next word, delimiters before it passed.
    std::string_view nextWord() {
        skip();
        return word();
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    void advance(std::size_t n = 1) { pos_ = pos_ + n > text_.size() ? text_.size() : pos_ + n; }
    bool startsWith(std::string_view s) const { return text_.substr(pos_).starts_with(s); }
    std::string_view rest() const { return text_.substr(pos_); }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The words of a tail; those beginning with '/' are switches.
void splitWords(std::string_view tail, Command& command) {
    Scanner scan(tail);
    for (;;) {
        const std::string_view w = scan.nextWord();
        if (w.empty()) break;
        (w.front() == '/' ? command.switches : command.arguments).emplace_back(w);
    }
}

// The level of IF ERRORLEVEL n: digits only, held at the limit; nullopt
// for anything else.
std::optional<int> levelOf(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Digits too many for any type are beyond the limit all the same.
    const std::optional<long long> level = host::decimalValue<long long>(text);
    return level && *level < levelLimit ? static_cast<int>(*level) : levelLimit;
}

Command syntaxError() {
    Command c;
    c.kind = Kind::syntaxError;
    return c;
}

// IF [NOT] ERRORLEVEL n cmd | IF [NOT] EXIST name cmd | IF [NOT] a==b cmd.
Command parseIf(std::string_view tail) {
    Command command;
    command.kind = Kind::ifCommand;
    Condition condition;
    Scanner scan(tail);
    scan.skip();
    // A keyword is a whole word; "NOT==NOT" is a comparison.
    auto keyword = [&scan](std::string_view name) {
        Scanner ahead = scan;
        const std::string_view w = ahead.word();
        if (capitals(w) != name || ahead.startsWith("==")) return false;
        scan = ahead;
        scan.skip();
        return true;
    };
    if (keyword("NOT")) condition.negated = true;
    if (keyword("ERRORLEVEL")) {
        condition.test = Condition::Test::errorLevel;
        const std::string_view number = scan.word();
        const std::optional<int> level = levelOf(number);
        if (!level) return syntaxError();
        condition.level = *level;
    } else if (keyword("EXIST")) {
        condition.test = Condition::Test::exist;
        condition.name = std::string(scan.word());
        if (condition.name.empty()) return syntaxError();
    } else {
        // The first string ends at a delimiter or at '='; blanks may stand
        // around the "==".
        condition.test = Condition::Test::equal;
        condition.left = std::string(scan.word("="));
        while (!scan.atEnd() && isDelimiter(scan.peek()) && scan.peek() != '=')
            scan.advance();
        if (!scan.startsWith("==")) return syntaxError();
        scan.advance(2);
        scan.skip();
        condition.right = std::string(scan.word());
        if (condition.left.empty() || condition.right.empty()) return syntaxError();
    }
    scan.skip();
    if (scan.atEnd()) return syntaxError();
    command.then = std::string(scan.rest());
    command.condition = condition;
    return command;
}

Command parseEcho(std::string_view tail) {
    Command command;
    Scanner scan(tail);
    scan.skip();
    if (scan.atEnd()) {
        command.kind = Kind::echoQuery;
        return command;
    }
    const std::string_view first = scan.word();
    scan.skip();
    if (scan.atEnd() && capitals(first) == "ON") {
        command.kind = Kind::echoOn;
    } else if (scan.atEnd() && capitals(first) == "OFF") {
        command.kind = Kind::echoOff;
    } else {
        // The one delimiter after ECHO is not part of the text.
        command.kind = Kind::echoText;
        command.word = std::string(tail.substr(1));
    }
    return command;
}

} // namespace

bool isDelimiter(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=';
}

Command parseLine(std::string_view line) {
    Command command;
    Scanner scan(line);
    scan.skip();
    if (scan.peek() == '@') {
        command.quiet = true;
        while (scan.peek() == '@')
            scan.advance();
        scan.skip();
    }
    if (scan.atEnd()) return command;

    if (scan.peek() == ':') {
        scan.advance();
        command.kind = Kind::label;
        command.word = std::string(scan.word());
        return command;
    }

    // The command word ends at a delimiter or a switch ("BGFAX/SEND").
    const std::string_view word = scan.word("/");
    const std::string name = capitals(word);
    const std::string_view tail = scan.rest();
    const bool quiet = command.quiet;

    // "ECHO." shows an empty line, "ECHO.TEXT" shows TEXT.
    if (name.starts_with("ECHO.")) {
        command.kind = Kind::echoText;
        command.word = std::string(word.substr(5)) + std::string(tail);
        return command;
    }

    if (name == "ECHO") {
        command = parseEcho(tail);
    } else if (name == "REM") {
        command.kind = Kind::rem;
    } else if (name == "GOTO") {
        command.kind = Kind::gotoLabel;
        Scanner words(tail);
        words.skip();
        if (words.peek() == ':') words.advance();
        command.word = std::string(words.word());
    } else if (name == "IF") {
        command = parseIf(tail);
    } else if (name == "COPY" || name == "DEL" || name == "ERASE" || name == "CD" ||
               name == "CHDIR") {
        command.kind = name == "COPY"                    ? Kind::copy
                       : name == "CD" || name == "CHDIR" ? Kind::changeDirectory
                                                         : Kind::del;
        splitWords(tail, command);
    } else if (name == "CALL") {
        command.kind = Kind::call;
        Scanner words(tail);
        words.skip();
        command.then = std::string(words.rest());
    } else if (name == "EXIT") {
        command.kind = Kind::exit;
    } else {
        command.kind = Kind::external;
        command.word = std::string(word);
        // DOS gives a program at most 127 characters of argument text.
        command.tail = std::string(tail.substr(0, maxTail));
        return command;
    }
    command.quiet = quiet;
    command.tail = std::string(tail);
    return command;
}

std::vector<std::string> splitArguments(std::string_view tail) {
    std::vector<std::string> out;
    std::size_t i = 0;
    for (;;) {
        while (i < tail.size() && isBlank(tail[i]))
            ++i;
        if (i >= tail.size()) break;
        std::string argument;
        bool quoted = false;
        while (i < tail.size() && (quoted || !isBlank(tail[i]))) {
            if (tail[i] == '\\') {
                std::size_t slashes = 0;
                while (i < tail.size() && tail[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < tail.size() && tail[i] == '"') {
                    // 2n backslashes and a quote: n backslashes, the quote
                    // groups; 2n+1: n backslashes and a quote of the text.
                    argument.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(slashes, '\\');
                }
            } else if (tail[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                argument += tail[i++];
            }
        }
        out.push_back(std::move(argument));
    }
    return out;
}

std::vector<std::string> batchLines(std::string_view bytes) {
    if (const std::size_t end = bytes.find('\x1A'); end != std::string_view::npos)
        bytes = bytes.substr(0, end);
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes.substr(i));
            break;
        }
        lines.emplace_back(bytes.substr(i, end - i));
        i = end + 1;
        if (bytes[end] == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
    }
    return lines;
}

bool sameLabel(std::string_view a, std::string_view b) {
    return capitals(a.substr(0, labelLength)) == capitals(b.substr(0, labelLength));
}

} // namespace tolvane::command
