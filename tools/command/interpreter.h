// The command interpreter: runs command lines and batch files with DOS's
// rules over a machine (the POSIX host, or the memory machine in tests).
#pragma once

#include "command/parse.h"
#include "host/failure_detail.h"
#include "host/machine.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::command {

// Where the prompt reads its commands: the next line without its line end,
// or nullopt at the end of the input.
using LineSource = std::function<std::optional<std::string>()>;

class Interpreter {
  public:
    explicit Interpreter(host::Machine& machine) : machine_(machine) {}

    // One command line, as typed at the prompt or given after /C.
    void runLine(std::string_view line);
    // The prompt: commands read one by one until EXIT or the end of input.
    void runPrompt(const LineSource& input);

    // The last external program's exit code.
    int errorLevel() const { return errorLevel_; }
    // Whether EXIT has run.
    bool exited() const { return exited_; }

  private:
    // One line for the operator on standard error (host::tellOperator).
    void tell(std::string_view headline, std::string_view doing, std::string_view path,
              host::MachineReason refused, std::string_view reason = {});

    struct Batch {
        std::string path;
        std::vector<std::string> parameters; // %0 and the arguments
        std::vector<std::string> lines;
        std::size_t next = 0;
    };

    void perform(const Command& command, Batch* batch);
    void runProgram(const Command& command, Batch* batch, bool call);
    void runBatch(const std::string& path, std::vector<std::string> parameters);
    bool load(Batch& batch, const std::string& path, std::vector<std::string> parameters);
    void goTo(Batch& batch, std::string_view label);
    bool holds(const Condition& condition);
    void changeDirectory(const Command& command);
    std::string prompt();

    host::Machine& machine_;
    int errorLevel_ = 0;
    bool echo_ = true;
    bool exited_ = false;
    int depth_ = 0; // batch files running, CALLs nested
};

// The whole program, given its arguments (after its own name): "/C" and a
// command (also "/CCOMMAND"), or none for the prompt. The exit status is
// the last ERRORLEVEL.
int runInterpreter(host::Machine& machine, const std::vector<std::string>& arguments,
                   const LineSource& input);

} // namespace tolvane::command
