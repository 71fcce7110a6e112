// The command scripts the program writes into the fax directory and runs.
#pragma once

#include "output/line_writer.h"

#include <string>
#include <string_view>

namespace tolvane::output {

// The name of a fax's file with another extension, as the scripts' COPY
// makes it from a wildcard target: the name up to its last dot (blanks at
// its end dropped), then the extension. ("FAX0001.REC", ".BAD") gives
// "FAX0001.BAD", the queued fax's failure mark; ("FAX0001.FAX  ", ".REC")
// its copy in the hold queue.
std::string withExtension(std::string_view name, std::string_view extension);

// The fax program the scripts call, looked up by the interpreter as a
// bare name (NAME.COM, NAME.EXE, NAME.BAT).
inline constexpr std::string_view faxProgram = "BGFAX";

// The marks a queued fax can be kept as when its sending fails, in the
// order they are taken: NAME.BAD, then NAME.B01 to NAME.B99. A pass takes
// the first that is not there when it starts, so that a mark left by an
// earlier fax of the same name (the fax program numbers its faxes round)
// is never touched.
inline constexpr int markCount = 100;
// Mark `index` (0 to markCount - 1) of a queued fax ("FAX0001.REC", 2 gives
// "FAX0001.B02").
std::string markName(std::string_view recName, int index);
// The pattern that finds every mark of a queued fax ("FAX0001.B??"); it may
// find other names too, which markIndex() tells apart.
std::string markPattern(std::string_view recName);
// Which of a queued fax's marks a bare name is, or -1 for none.
int markIndex(std::string_view recName, std::string_view name);

// Each writes its script completely and closes it. A fax name that is no
// plain DOS file name (a device name included) fails with bad-file-name
// before anything is written.
void writeSendImmediate(LineWriter& script, std::string_view faxName,
                        std::string_view forwardNumber);
// The retry form: a sending that fails with exit code 1 to 4 is retried
// once, after the fax has been copied to `mark`.
void writeSendRetry(LineWriter& script, std::string_view recName, std::string_view mark,
                    std::string_view forwardNumber);
void writeCopyToQueue(LineWriter& script, std::string_view faxName);

} // namespace tolvane::output
