#include "command/interpreter.h"

#include "command/expand.h"
#include "command/files.h"
#include "command/paths.h"
#include "host/failure_detail.h"
#include "host/full_path.h"
#include "host/whole_file.h"

namespace tolvane::command {

using host::DosError;

namespace {

// Batch files within batch files (CALL): DOS runs out of memory somewhere
// about here too.
constexpr int maxDepth = 32;
// A batch file larger than this is not a batch file.
constexpr std::size_t maxBatchSize = 1 << 20;

// The parameters of a batch file: its name as typed, then the words of the
// tail, split at DOS's delimiters.
std::vector<std::string> parametersOf(const Command& command) {
    // Runs of delimiters leave no empty parameters: the tail " A,,B=C" gives A, B and C after the
    // name.
    std::vector<std::string> parameters{command.word};
    std::string word;
    for (char c : command.tail) {
        if (isDelimiter(c)) {
            if (!word.empty()) parameters.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is gathered.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) parameters.push_back(std::move(word));
    return parameters;
}

} // namespace

void Interpreter::tell(std::string_view headline, std::string_view doing, std::string_view path,
                       host::MachineReason refused, std::string_view reason) {
    host::tellOperator(machine_, "tolvane-command", headline, doing, path, refused, reason);
}

// Both results end in '>', which changeDirectory relies on. When the directory cannot be read, the
// drive letter alone stands before it, as in "C>".
std::string Interpreter::prompt() {
    const char drive = machine_.currentDrive();
    std::string directory;
    if (machine_.currentDirectory(drive, directory) != DosError::none)
        return std::string(1, drive) + '>';
    return std::string(1, drive) + ':' + directory + '>';
}

// With no Batch, a GOTO does nothing and a batch file named here runs in a level of its own.
void Interpreter::runLine(std::string_view line) {
    perform(parseLine(line), nullptr);
}

void Interpreter::runPrompt(const LineSource& input) {
    const bool typed = machine_.stdinIsConsole();
    while (!exited_) {
        if (echo_) machine_.writeOutput(prompt());
        std::optional<std::string> line = input();
        if (!line) break;
        // Redirected input is not shown by a terminal: show it here.
        if (!typed && echo_) writeLine(machine_, *line);
        const Command command = parseLine(*line);
        perform(command, nullptr);
        // echo_ is read again after the command, so ECHO OFF suppresses its own blank line and
        // ECHO ON gets one.
        if (echo_ && command.kind != Kind::empty && !exited_) writeLine(machine_, "");
    }
}

// batch is the batch file the command came from, or null at the prompt. It is passed on unchanged
// to nested commands, so that "IF ERRORLEVEL 1 GOTO END" can move the position of the file it
// stands in.
void Interpreter::perform(const Command& command, Batch* batch) {
    switch (command.kind) {
    case Kind::empty:
    case Kind::label:
    case Kind::rem:
        return;
    case Kind::echoQuery:
        writeLine(machine_, echo_ ? "ECHO is on" : "ECHO is off");
        return;
    case Kind::echoOn:
        echo_ = true;
        return;
    case Kind::echoOff:
        echo_ = false;
        return;
    case Kind::echoText:
        writeLine(machine_, command.word);
        return;
    case Kind::gotoLabel:
        // Outside a batch file there is nowhere to go.
        if (batch) goTo(*batch, command.word);
        return;
    case Kind::ifCommand:
        // parseIf sets the condition in each ifCommand it returns and turns a malformed IF into
        // syntaxError, so the optional holds a value here.
        if (holds(*command.condition)) perform(parseLine(command.then), batch);
        return;
    case Kind::copy:
        copyFiles(machine_, command);
        return;
    case Kind::del:
        deleteFiles(machine_, command);
        return;
    case Kind::changeDirectory:
        changeDirectory(command);
        return;
    case Kind::call: {
        const Command called = parseLine(command.then);
        // Only a program or batch file named directly after CALL gets the call flag. Another
        // command is performed as though CALL were absent, and CALL alone parses as empty and does
        // nothing.
        if (called.kind == Kind::external)
            runProgram(called, batch, true);
        else
            perform(called, batch);
        return;
    }
    case Kind::exit:
        // Only a flag is set: the loops in runPrompt and runBatch test it, so nested batch files
        // all end in turn.
        exited_ = true;
        return;
    case Kind::external:
        runProgram(command, batch, false);
        return;
    case Kind::syntaxError:
        writeLine(machine_, "Syntax error");
        return;
    }
}

bool Interpreter::holds(const Condition& condition) {
    bool result = false;
    switch (condition.test) {
    case Condition::Test::errorLevel:
        // The test is "at least": after exit code 3, both level 2 and level 3 hold, so a script
        // must test the highest level first.
        result = errorLevel_ >= condition.level;
        break;
    case Condition::Test::exist: {
        const std::optional<std::string> full = host::fullPath(machine_, condition.name);
        host::FileSearch found;
        // A name that yields no full path counts as not existing, so NOT EXIST holds for it.
        result = full && machine_.findFirst(*full, found) == DosError::none;
        break;
    }
    case Condition::Test::equal:
        result = condition.left == condition.right;
        break;
    }
    return condition.negated ? !result : result;
}

void Interpreter::changeDirectory(const Command& command) {
    if (command.arguments.empty()) {
        std::string p = prompt();
        p.pop_back();
        writeLine(machine_, p);
        return;
    }
    if (machine_.changeDirectory(command.arguments[0]) != DosError::none)
        writeLine(machine_, "Invalid directory");
}

// A batch file named in a batch file takes its place, unless CALLed: then
// it runs and the first goes on after it.
void Interpreter::runProgram(const Command& command, Batch* batch, bool call) {
    const std::optional<Program> program = locateProgram(machine_, command.word);
    if (!program) {
        // An unknown command is the script's business, as in DOS (the
        // station's own SEND.BAT ends with one); only the screen says so.
        writeLine(machine_, "Bad command or file name");
        return;
    }
    if (program->batch) {
        if (batch && !call) {
            if (!load(*batch, program->path, parametersOf(command))) {
                writeLine(machine_, "Batch file missing");
                tell("batch file missing", "reading", program->path, host::MachineReason::yes);
                batch->next = batch->lines.size();
            }
            return;
        }
        runBatch(program->path, parametersOf(command));
        return;
    }
    int status = 0;
    const DosError refused = machine_.execute(program->path, splitArguments(command.tail), status);
    if (refused == DosError::insufficientMemory) {
        writeLine(machine_, "Insufficient memory");
        tell("insufficient memory", "starting", program->path, host::MachineReason::yes);
        return;
    }
    if (refused != DosError::none) {
        writeLine(machine_, "Bad command or file name");
        tell("bad command or file name", "starting", program->path, host::MachineReason::yes);
        return;
    }
    errorLevel_ = status & 0xFF;
}

bool Interpreter::load(Batch& batch, const std::string& path, std::vector<std::string> parameters) {
    // The file is read before the Batch is touched, so a false return leaves the Batch as it was.
    const std::optional<std::string> bytes =
        host::readWholeFile(machine_, path, maxBatchSize, host::Sharing::compatibility);
    if (!bytes) return false;
    batch.path = path;
    batch.parameters = std::move(parameters);
    batch.lines = batchLines(*bytes);
    batch.next = 0;
    return true;
}

void Interpreter::runBatch(const std::string& path, std::vector<std::string> parameters) {
    if (depth_ >= maxDepth) {
        writeLine(machine_, "Insufficient memory");
        return;
    }
    Batch batch;
    if (!load(batch, path, std::move(parameters))) {
        writeLine(machine_, "Batch file missing");
        tell("batch file missing", "reading", path, host::MachineReason::yes);
        return;
    }
    // The prompt's echo state comes back when the outermost batch file ends.
    const bool promptEcho = echo_;
    ++depth_;
    while (!exited_ && batch.next < batch.lines.size()) {
        const std::string line =
            expandParameters(batch.lines[batch.next++], batch.parameters, machine_.environment());
        const Command command = parseLine(line);
        if (command.kind == Kind::label || command.kind == Kind::empty) continue;
        if (echo_ && !command.quiet) {
            writeLine(machine_, "");
            writeLine(machine_, prompt() + line);
        }
        perform(command, &batch);
    }
    --depth_;
    if (depth_ == 0) echo_ = promptEcho;
}

// GOTO searches the whole file from its start; a label it does not find
// ends the batch file.
void Interpreter::goTo(Batch& batch, std::string_view label) {
    // Starting at the top allows jumps backwards, and the first of two equal labels wins. Lines
    // are parsed unexpanded, so a label containing %1 is compared as written, while the GOTO's own
    // label has been expanded already.
    for (std::size_t i = 0; i < batch.lines.size(); ++i) {
        const Command line = parseLine(batch.lines[i]);
        if (line.kind == Kind::label && !label.empty() && sameLabel(line.word, label)) {
            batch.next = i + 1;
            return;
        }
    }
    writeLine(machine_, "Label not found");
    batch.next = batch.lines.size();
}

int runInterpreter(host::Machine& machine, const std::vector<std::string>& arguments,
                   const LineSource& input) {
    Interpreter interpreter(machine);
    if (arguments.empty()) {
        interpreter.runPrompt(input);
        return interpreter.errorLevel();
    }
    const std::string& first = arguments.front();
    if (first.size() < 2 || first[0] != '/' || (first[1] != 'C' && first[1] != 'c')) {
        writeLine(machine, "Invalid switch - " + first);
        writeLine(machine, "Usage: tolvane-command [/C command]");
        return 1;
    }
    // The arguments joined with blanks are the DOS argument text.
    std::string text = first.substr(2);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (!text.empty()) text += ' ';
        text += arguments[i];
    }
    interpreter.runLine(text);
    return interpreter.errorLevel();
}

} // namespace tolvane::command
