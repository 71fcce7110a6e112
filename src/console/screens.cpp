// Every screen of the run, as the steps the break key may come between.
#include "console/screens.h"

#include "host/clock_text.h"

namespace tolvane::console {

namespace {

using Kind = ScreenStep::Kind;

ScreenStep clear() {
    return {Kind::clear};
}
ScreenStep colour(int foreground) {
    return {Kind::colour, foreground};
}
ScreenStep line(std::string text) {
    return {Kind::line, 0, std::move(text)};
}

// Two empty rows, then the text from the given column on, and a line end.
void notice(Screen& screen, int column, std::string text) {
    screen.push_back(line(""));
    screen.push_back(line(""));
    // The number here is a column. The empty lines leave the cursor in column 1, so column 28 puts
    // 27 blanks before the text.
    screen.push_back({Kind::tabbedLine, column, std::move(text)});
}

ScreenStep pause(int seconds) {
    return {Kind::pause, seconds};
}

} // namespace

// The step's number is a colour, a column or a count of seconds, depending on the kind; the other
// kinds ignore it.
void show(Console& console, const ScreenStep& step) {
    switch (step.kind) {
    case Kind::clear:
        console.clear();
        return;
    case Kind::colour:
        console.setColour(step.number);
        return;
    case Kind::line:
        console.writeLine(step.text);
        return;
    case Kind::tabbedLine:
        console.tabTo(step.number);
        console.writeLine(step.text);
        return;
    case Kind::item:
        // The item rule still holds: text longer than the room left on the row starts on a new
        // one.
        console.writeItem(step.text, false);
        return;
    case Kind::pause:
        host::pause(console.machine(), step.number);
        return;
    }
}

void clearScreen(Console& console) {
    console.clear();
}

void setAlertColour(Console& console) {
    console.setColour(4);
}

Screen noMatchScreen() {
    // There is no clear step, so the notice appears below what the screen already shows.
    Screen screen{colour(9)};
    notice(screen, 28, "NO MATCH DETECTED");
    return screen;
}

Screen matchScreen() {
    // An item of one blank also leaves an empty-looking row, but redirected output gets the blank
    // before the line end.
    return {colour(12), line("MATCH DETECTED"), line(" "), pause(3)};
}

Screen wakeUpScreen() {
    // The clear comes before the colour, so the rows are blanked in the colour in force until
    // then, not in 5.
    Screen screen{clear(), colour(5)};
    notice(screen, 24, "Time to wake up and goto work");
    screen.push_back(pause(2));
    return screen;
}

Screen nothingToSendScreen() {
    Screen screen{clear(), colour(7)};
    notice(screen, 28, "NOTHING TO SEND");
    screen.push_back(pause(3));
    return screen;
}

Screen closingTitle(ClosingVariant variant) {
    Screen screen{
        clear(),   colour(14), line("                            TOLVANE V9.05 BETA"),
        line(" "), colour(10), line(makersNotice),
        line(" "), line(" "),  line(" "),
    };
    if (variant == ClosingVariant::thanks) {
        screen.push_back(colour(15));
        screen.push_back(line("                  Thanks for supporting the SHAREWARE concept"));
    } else {
        screen.push_back(colour(11));
        screen.push_back(line("                Please consider supporting the SHAREWARE concept"));
    }
    screen.push_back(line(" "));
    return screen;
}

Screen closingExit(ClosingVariant variant, int exitCode) {
    // Colour 5 needs both the thanks variant and exit code 2: thanks with 0 gives 11, and request
    // with 2 gives 11 as well.
    const bool cyan = variant == ClosingVariant::request || exitCode != 2;
    Screen screen{pause(5),
                  colour(cyan ? 11 : 5),
                  {Kind::item, 0, "EXITING WITH ERRORLEVEL " + std::to_string(exitCode)}};
    if (variant == ClosingVariant::request) screen.push_back(clear());
    // This step only records the colour. On a terminal it is sent by the next output or by
    // Console::finish with inColour.
    screen.push_back(colour(15));
    return screen;
}

} // namespace tolvane::console
