/*
 * Answers whether a break is pending and writes the texts that end a run, going through the
 * console so that its cursor model keeps up.
 */
#include "console/keyboard.h"

namespace tolvane::console {

bool breakPressed(Console& console) {
    host::Machine& machine = console.machine();
    if (!machine.takeBreakRequest()) return false;
    // Keys typed ahead must not answer a later wait for a key.
    machine.flushKeyboard();
    return true;
}

void showBreak(Console& console) {
    console.writeText("*Break*");
}

void promptToReturn(Console& console) {
    host::Machine& machine = console.machine();
    if (!machine.stdinIsConsole() || !machine.stdoutIsConsole()) return;
    console.lineEnd();
    console.writeText("Press any key to return to system");
    machine.readKey();
    console.lineEnd();
}

} // namespace tolvane::console
