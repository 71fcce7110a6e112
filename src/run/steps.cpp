#include "console/keyboard.h"
#include "host/services.h"
#include "run/paths.h"

namespace tolvane::run {

void poll(Context& ctx) { console::pollKeyboard(ctx.console); }

void runScript(Context& ctx, std::string_view scriptName) {
    host::runCommand(ctx.machine, scriptName);
    ctx.console.afterCommand();
}

bool beforeHoldTime(Context& ctx, const Config& config) {
    // Byte-wise: a shorter hold time that is a prefix of the clock text
    // ("08:00" against "08:00:00") is the smaller, so it has passed.
    return host::timeText(ctx.machine) < config.holdUntil;
}

} // namespace tolvane::run
