#include "host/run_command.h"

#include "failure/failure.h"
#include "host/failure_detail.h"

#include <string>
#include <vector>

namespace tolvane::host {

using failure::FailureKind;
using failure::raiseFailure;

namespace {

// The longest command text the interpreter's command tail takes after "/C ".
constexpr std::size_t maxCommand = 124;

} // namespace

std::string interpreter(Machine& machine, bool& named) {
    // Only the capitalised entry counts, as DOS itself writes it.
    for (const std::string& entry : machine.environment()) {
        // An entry shorter than eight characters simply compares unequal. "COMSPEC=" with nothing
        // after it still counts as named and gives an empty path.
        if (entry.compare(0, 8, "COMSPEC=") == 0) {
            named = true;
            return entry.substr(8);
        }
    }
    named = false;
    return std::string(1, machine.currentDrive()) + ":\\COMMAND.COM";
}

int runCommand(Machine& machine, std::string_view command) {
    if (command.size() > maxCommand)
        raiseFailure(FailureKind::illegalFunctionCall,
                     {"running", std::string(command), "",
                      "a command of more than " + std::to_string(maxCommand) + " characters"});
    bool named = false;
    const std::string program = interpreter(machine, named);

    std::vector<std::string> arguments;
    if (!command.empty()) arguments = {"/C", std::string(command)};

    machine.releaseKeyboard();
    int exitStatus = 0;
    const DosError error = machine.execute(program, arguments, exitStatus);
    machine.takeKeyboard();
    if (error == DosError::none) return exitStatus;
    // The interpreter as COMSPEC names it: a DOS path, or a host path.
    const std::string doing =
        "running " + std::string(command) + " through the command interpreter";
    failure::Detail detail = program.starts_with('/')
                                 ? failure::Detail{doing, program, "", machine.errorText()}
                                 : detailOf(machine, doing, program, host::MachineReason::yes);
    if (!named) detail.reason += "; COMSPEC is not set";
    raiseFailure(error == DosError::insufficientMemory ? FailureKind::outOfMemory
                                                       : FailureKind::illegalFunctionCall,
                 std::move(detail));
}

} // namespace tolvane::host
