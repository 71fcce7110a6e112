// The failure trap: reports a failure and ends the run with exit code 1.
#pragma once

#include "console/console.h"
#include "failure/failure.h"
#include "output/line_writer.h"

namespace tolvane::failure {

// The report for one failure: its message on the screen (and in the activity
// log while it is open) with a 3-second pause for the kinds that have one,
// then " " and "EXITING WITH ERRORLEVEL 1", then endRun(1). Nothing it does
// raises a further failure.
[[noreturn]] void reportFailure(console::Console& console, output::LineWriter& log,
                                FailureKind kind);

} // namespace tolvane::failure
