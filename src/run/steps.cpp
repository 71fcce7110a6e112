#include "console/keyboard.h"
#include "host/services.h"
#include "run/paths.h"

namespace tolvane::run {

void poll(Context& ctx) {
    console::pollKeyboard(ctx.console);
}

void enterFaxDirectory(Context& ctx, const Config& config) {
    ctx.faxFolder = host::changeDirectory(
        ctx.machine, ctx.faxFolder.empty() ? std::string_view(config.faxDirectory) : ctx.faxFolder);
}

int runScript(Context& ctx, std::string_view scriptName) {
    const int status = host::runCommand(ctx.machine, scriptName);
    ctx.console.afterCommand();
    return status;
}

int doneCode(const Context& ctx) {
    return ctx.sendingFailed ? 4 : 3;
}

bool beforeHoldTime(Context& ctx, const Config& config) {
    // Byte-wise: a shorter hold time that is a prefix of the clock text
    // ("08:00" against "08:00:00") is the smaller, so it has passed.
    return host::timeText(ctx.machine) < config.holdUntil;
}

} // namespace tolvane::run
