// tolvane-check: run in a station's start-up folder, as tolvane would be, it
// shows what each configuration value resolves to and what would make a run
// fail, and changes nothing. Exit code 0 when a run would work, 1 when not.
//   tolvane-check [-c SETTINGS]
// With the receive hook's settings it checks the station as the hook runs
// tolvane: their environment entries set, in the folder STATION.
#include "check/station_check.h"
#include "host/posix_machine.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

int main(int argc, char** argv) {
    std::optional<std::string> settingsPath;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-c" && i + 1 < argc) {
            settingsPath = argv[++i];
        } else if (argument.starts_with("--config=")) {
            settingsPath = std::string(argument.substr(9));
        } else {
            std::fprintf(stderr, "usage: tolvane-check [-c SETTINGS]\n");
            return 1;
        }
    }

    std::string error;
    std::optional<tolvane::check::HookSettings> hook;
    if (settingsPath) {
        hook = tolvane::check::readHookSettings(*settingsPath, error);
        if (!hook || !tolvane::check::enterHookStation(*hook, error)) {
            std::fprintf(stderr, "tolvane-check: %s\n", error.c_str());
            return 1;
        }
    }
    const auto machine = tolvane::host::PosixMachine::create(error);
    if (!machine) {
        std::fprintf(stderr, "tolvane-check: %s\n", error.c_str());
        return 1;
    }
    tolvane::check::Report report = tolvane::check::checkStation(*machine, hook ? &*hook : nullptr);
    if (auto mail = tolvane::check::mailWarning(tolvane::check::mailFactsOfThisProcess()))
        report.findings.push_back(std::move(*mail));
    machine->writeOutput(tolvane::check::formatReport(report));
    return report.runWouldWork() ? 0 : 1;
}
