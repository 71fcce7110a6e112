// The flows a run takes after start-up, and the steps they share. Each flow
// gives the end of the run: through the closing screen, the break key
// between two of its steps, or (by the failure it raises) the failure trap.
#pragma once

#include "console/screens.h"
#include "run/config.h"
#include "run/context.h"
#include "run/next.h"

#include <string>
#include <string_view>

namespace tolvane::run {

// A fax record was found: screen the sender, then drop, forward or hold.
RunEnd screenNewFax(Context& ctx, const Config& config);
// Put the new fax into the hold queue; dispatch it at once past the hold time.
RunEnd holdFax(Context& ctx, const Config& config, const std::string& faxName);
// The dispatch: past the hold time, send the whole queue; before it, end
// the run as the early run with nothing to do (the record's open fails).
// Taken by a run that found no record, and by holdFax past the hold time.
RunEnd dispatchIfDue(Context& ctx, const Config& config);

// Shared by the flows.
// The closing screen: its title, every file closed, its pause and exit
// line; then the end with the exit code.
RunEnd showClosing(Context& ctx, console::ClosingVariant variant, int exitCode);
// Make the fax folder current. A relative one is taken against the folder
// current at the run's first change; every later change goes back to that
// same folder.
void enterFaxDirectory(Context& ctx, const Config& config);
// Run a script through the command interpreter and take the screen back;
// the interpreter's exit status (0: the script's last program succeeded).
int runScript(Context& ctx, std::string_view scriptName);
// The fax program must be there before a script that calls it is
// written: the interpreter looks its bare name up in the fax folder, then
// along PATH, and a DOS shell that finds nothing leaves ERRORLEVEL as it
// was, so no exit status would tell. path-access, saying where it looked.
// Looked up once a run.
void checkFaxProgram(Context& ctx);
// The exit code of a run that did its work: 3, or 4 when a sending failed.
int doneCode(const Context& ctx);
// Whether the clock (read now) is before the hold time, compared as text.
bool beforeHoldTime(Context& ctx, const Config& config);

} // namespace tolvane::run
