// The break key, polled between the steps of a run.
#pragma once

#include "console/console.h"

namespace tolvane::console {

// When a break was requested: empty the keyboard buffer, write "*Break*",
// write out and close every open file, and unless standard input or output
// is redirected a line end, "Press any key to return to system", a wait for
// one key and a line end; then end the run with exit code 0.
void pollKeyboard(Console& console);

} // namespace tolvane::console
