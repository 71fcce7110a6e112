#include "host/failure_detail.h"

#include "failure/failure.h"
#include "host/dos_errors.h"
#include "host/dos_path.h"
#include "host/full_path.h"

#include <string>

namespace tolvane::host {

failure::Detail detailOf(Machine& machine, std::string_view doing, std::string_view path,
                         MachineReason reason) {
    failure::Detail detail;
    // The reason first: looking the path up asks the machine again.
    if (reason == MachineReason::yes) detail.reason = machine.errorText();
    detail.doing = doing;
    if (path.empty()) return detail;
    if (const std::optional<std::string> full = fullPath(machine, path)) {
        detail.dosPath = *full;
        detail.hostPath = machine.hostPath(*full);
    } else {
        detail.dosPath = path;
    }
    return detail;
}

void tellOperator(Machine& machine, std::string_view program, std::string_view headline,
                  std::string_view doing, std::string_view path, MachineReason machineReason,
                  std::string_view reason) {
    // A host path, as execute() takes one, is shown as it stands.
    failure::Detail detail =
        path.starts_with('/')
            ? failure::Detail{std::string(doing), std::string(path), "",
                              machineReason == MachineReason::yes ? machine.errorText() : ""}
            : detailOf(machine, doing, path, machineReason);
    if (!reason.empty()) detail.reason = reason;
    machine.writeDiagnostic(
        dospath::printable(std::string(program) + ": " + failure::describe(headline, detail)));
}

void failOnHardwareFault(Machine& machine, DosError error, std::string_view doing,
                         std::string_view path) {
    if (auto hardware = hardwareFailure(error))
        raiseFailure(*hardware, detailOf(machine, doing, path, MachineReason::yes));
}

} // namespace tolvane::host
