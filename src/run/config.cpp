/*
 * Picks the station's settings out of the configuration file by position and interprets the hold
 * switch.
 */
#include "run/config.h"

namespace tolvane::run {

Config loadConfig(input::FieldReader& configFile) {
    configFile.openPlain(configFileName);
    auto values = configFile.readFields(configValueCount);
    configFile.close();
    Config config;
    // Values 0, 6 and 1 are not kept; index 9 below needs configValueCount to be at least 10.
    config.recordPath = std::move(values[2]);
    config.senderListPath = std::move(values[3]);
    config.logPath = std::move(values[4]);
    config.forwardNumber = std::move(values[5]);
    config.faxDirectory = std::move(values[7]);
    config.holdUntil = std::move(values[8]);
    config.holdMode = std::move(values[9]);
    return config;
}

bool holdsNewFaxes(const Config& config) {
    const std::string& mode = config.holdMode;
    // Exactly one letter counts: "y" holds, but "YES", "Y " and an empty value do not.
    return mode.size() == 1 && (mode[0] == 'Y' || mode[0] == 'y');
}

} // namespace tolvane::run
