// The command scripts the program writes into the fax directory and runs.
#pragma once

#include "output/line_writer.h"

#include <string_view>

namespace tolvane::output {

// Each writes its script completely and closes it.
void writeSendImmediate(LineWriter& script, std::string_view faxName,
                        std::string_view forwardNumber);
void writeSendRetry(LineWriter& script, std::string_view recName, std::string_view badName,
                    std::string_view forwardNumber);
void writeCopyToQueue(LineWriter& script, std::string_view faxName);

} // namespace tolvane::output
