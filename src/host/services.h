// How the run ends: endRun() throws RunEnd, which only the run's entry catches.
#pragma once

namespace tolvane::host {

// Thrown by endRun(); caught only at the run's entry, which then writes out
// and closes every open file, hands back the keyboard and returns the code.
struct RunEnd {
    int exitCode;
};

// End the run with an exit code (low 8 bits). Never returns.
[[noreturn]] void endRun(int exitCode);

} // namespace tolvane::host
