// The break key, as the console tells of it, and what it shows when the run
// ends on it.
#pragma once

#include "console/console.h"

namespace tolvane::console {

// Whether a break was requested since the last look; when one was, the
// keyboard buffer is emptied.
bool breakPressed(Console& console);

// "*Break*" at the cursor.
void showBreak(Console& console);

// Unless standard input or output is redirected: a line end, "Press any
// key to return to system", a wait for one key, and a line end.
void promptToReturn(Console& console);

} // namespace tolvane::console
