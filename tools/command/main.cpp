// tolvane-command: the command interpreter on the POSIX host.
//   tolvane-command /C TEXT...   run one command (a batch file, a program,
//                                an internal command) and end
//   tolvane-command              the prompt, reading commands until EXIT
// The exit status is the last ERRORLEVEL.
#include "command/interpreter.h"
#include "host/posix_machine.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::string error;
    const auto machine = tolvane::host::PosixMachine::create(error);
    if (!machine) {
        std::fprintf(stderr, "tolvane-command: %s\n", error.c_str());
        return 1;
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const tolvane::command::LineSource input = []() -> std::optional<std::string> {
        std::string line;
        if (!std::getline(std::cin, line)) return std::nullopt;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    };
    return tolvane::command::runInterpreter(*machine, arguments, input);
}
