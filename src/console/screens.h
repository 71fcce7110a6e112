// Every screen the run shows.
#pragma once

#include "console/console.h"

namespace tolvane::console {

enum class ClosingVariant { thanks, request };

void clearScreen(Console& console);
void showNoMatch(Console& console);
void showMatch(Console& console);
void showWakeUp(Console& console);
void showNothingToSend(Console& console);
void setAlertColour(Console& console);
// Closes every file before its pause; ends the run with the exit code.
[[noreturn]] void showClosing(Console& console, ClosingVariant variant, int exitCode);

// The maker's notice on the closing screen.
inline constexpr const char* makersNotice =
    "                    TOLVANE for POSIX hosts - the TOLVANE project";

} // namespace tolvane::console
