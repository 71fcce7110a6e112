// The failure trap: reports a failure and ends the run with exit code 1.
#pragma once

#include "failure/failure.h"
#include "run/context.h"
#include "run/next.h"

namespace tolvane::run {

// The report for one failure, as steps of the run: its message on the
// screen (and in the activity log while it is open) with a 3-second pause
// for the kinds that have one, then " " and "EXITING WITH ERRORLEVEL 1",
// then the end with exit code 1 (or 0 at a break between its steps).
// Nothing it does raises a further failure.
RunEnd reportFailure(Context& ctx, failure::FailureKind kind);

} // namespace tolvane::run
