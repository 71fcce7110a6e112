/*
 * Turns a pressed break key into the run's end, testing the hand-over count first so the key stays
 * unpolled meanwhile.
 */
#include "run/step_runner.h"

#include "console/keyboard.h"

namespace tolvane::run {

std::optional<RunEnd> breakBetweenSteps(Context& ctx) {
    if (ctx.handOvers > 0 || !console::breakPressed(ctx.console)) return std::nullopt;
    console::showBreak(ctx.console);
    ctx.files.closeAllDropping();
    console::promptToReturn(ctx.console);
    return RunEnd(0);
}

} // namespace tolvane::run
