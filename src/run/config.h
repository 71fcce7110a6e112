// The station's configuration: the ten values of TOLVANE.CFG.
#pragma once

#include "input/field_reader.h"

#include <string>

namespace tolvane::run {

inline constexpr const char* configFileName = "TOLVANE.CFG";
inline constexpr int configValueCount = 10;

// Each value is the text exactly as the field reader gives it; nothing is
// checked when it is loaded. Values 1, 2 and 7 are read and not used.
struct Config {
    std::string recordPath;     // 3: the fax record the fax program writes
    std::string senderListPath; // 4: the sender list
    std::string logPath;        // 5: the activity log
    std::string forwardNumber;  // 6: where forwarded faxes go
    std::string faxDirectory;   // 8: the fax program's folder, home of the queue
    std::string holdUntil;      // 9: HH:MM:SS, compared as text
    std::string holdMode;       // 10: "Y" (any case) holds new faxes
};

// Reads TOLVANE.CFG from the current directory and closes it again.
Config loadConfig(input::FieldReader& configFile);

// Whether holdMode, with a..z made capitals, is exactly "Y".
bool holdsNewFaxes(const Config& config);

} // namespace tolvane::run
