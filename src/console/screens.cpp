// Every screen of the run. The break key is polled before each step of a
// screen, never inside one.
#include "console/screens.h"

#include "console/keyboard.h"
#include "host/clock_text.h"
#include "host/services.h"

namespace tolvane::console {

namespace {

void colour(Console& console, int foreground) {
    pollKeyboard(console);
    console.setColour(foreground);
}

void line(Console& console, std::string_view text) {
    pollKeyboard(console);
    console.writeLine(text);
}

// Two empty rows, then the text from the given column on, and a line end.
void notice(Console& console, int column, std::string_view text) {
    line(console, "");
    line(console, "");
    pollKeyboard(console);
    console.tabTo(column);
    console.writeLine(text);
}

void clear(Console& console) {
    pollKeyboard(console);
    console.clear();
}

void pause(Console& console, int seconds) {
    pollKeyboard(console);
    host::pause(console.machine(), seconds);
}

} // namespace

void clearScreen(Console& console) {
    console.clear();
}

void showNoMatch(Console& console) {
    colour(console, 9);
    notice(console, 28, "NO MATCH DETECTED");
}

void showMatch(Console& console) {
    colour(console, 12);
    line(console, "MATCH DETECTED");
    line(console, " ");
    pause(console, 3);
}

void showWakeUp(Console& console) {
    clear(console);
    colour(console, 5);
    notice(console, 24, "Time to wake up and goto work");
    pause(console, 2);
}

void showNothingToSend(Console& console) {
    clear(console);
    colour(console, 7);
    notice(console, 28, "NOTHING TO SEND");
    pause(console, 3);
}

void setAlertColour(Console& console) {
    console.setColour(4);
}

void showClosing(Console& console, ClosingVariant variant, int exitCode) {
    clear(console);
    colour(console, 14);
    line(console, "                            TOLVANE V9.05 BETA");
    line(console, " ");
    colour(console, 10);
    line(console, makersNotice);
    for (int i = 0; i < 3; ++i)
        line(console, " ");
    if (variant == ClosingVariant::thanks) {
        colour(console, 15);
        line(console, "                  Thanks for supporting the SHAREWARE concept");
    } else {
        colour(console, 11);
        line(console, "                Please consider supporting the SHAREWARE concept");
    }
    line(console, " ");
    pollKeyboard(console);
    console.files().closeAll(); // a failure here goes to the trap
    pause(console, 5);
    // The exit line has no line end: the cursor stays behind it.
    const bool cyan = variant == ClosingVariant::request || exitCode != 2;
    colour(console, cyan ? 11 : 5);
    pollKeyboard(console);
    console.writeItem("EXITING WITH ERRORLEVEL " + std::to_string(exitCode), false);
    if (variant == ClosingVariant::request) clear(console);
    colour(console, 15);
    pollKeyboard(console);
    host::endRun(exitCode);
}

} // namespace tolvane::console
