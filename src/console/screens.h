// Every screen the run shows, each as its steps: the run shows them one at
// a time and polls the break key between them.
#pragma once

#include "console/console.h"

#include <string>
#include <vector>

namespace tolvane::console {

enum class ClosingVariant { thanks, request };

// One step of a screen.
struct ScreenStep {
    enum class Kind {
        clear,      // rows 1 to 24 blank
        colour,     // `number` on 0
        line,       // `text` and a line end
        tabbedLine, // blanks to column `number`, then `text` and a line end
        item,       // `text` with no line end: the cursor stays behind it
        pause,      // `number` seconds, or until a key
    };
    Kind kind;
    int number = 0;
    std::string text = {};
};
using Screen = std::vector<ScreenStep>;

void show(Console& console, const ScreenStep& step);

// The start-up clear, and the clear before a closing notice; no screen of
// steps of its own.
void clearScreen(Console& console);
// The colour the early run's failure report shows in.
void setAlertColour(Console& console);

Screen noMatchScreen();
Screen matchScreen();
Screen wakeUpScreen();
Screen nothingToSendScreen();
// The closing screen up to the close of every file, which comes before its
// pause; then the pause and the exit line.
Screen closingTitle(ClosingVariant variant);
Screen closingExit(ClosingVariant variant, int exitCode);

// The maker's notice on the closing screen.
inline constexpr const char* makersNotice =
    "                    TOLVANE for POSIX hosts - the TOLVANE project";

} // namespace tolvane::console
