#include "console/keyboard.h"

#include "host/services.h"

namespace tolvane::console {

void pollKeyboard(Console& console) {
    host::Machine& machine = console.machine();
    if (!machine.takeBreakRequest()) return;
    machine.flushKeyboard();
    console.writeText("*Break*");
    console.files().closeAllDropping();
    if (machine.stdinIsConsole() && machine.stdoutIsConsole()) {
        console.lineEnd();
        console.writeText("Press any key to return to system");
        machine.readKey();
        console.lineEnd();
    }
    host::endRun(0);
}

} // namespace tolvane::console
