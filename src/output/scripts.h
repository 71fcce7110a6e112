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

// Each writes its script completely and closes it.
void writeSendImmediate(LineWriter& script, std::string_view faxName,
                        std::string_view forwardNumber);
void writeSendRetry(LineWriter& script, std::string_view recName, std::string_view forwardNumber);
void writeCopyToQueue(LineWriter& script, std::string_view faxName);

} // namespace tolvane::output
