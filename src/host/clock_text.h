// The date and time as the run writes them, and pauses in ticks of the timer.
#pragma once

#include "host/machine.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tolvane::host {

// "MM-DD-YYYY" and "HH:MM:SS" (rounded to the nearest second).
std::string dateText(Machine& machine);
std::string timeText(Machine& machine);
std::string dateText(const DateTime& now);
std::string timeText(const DateTime& now);

// Ticks of the 18.2 Hz timer for a pause of n seconds; nullopt for no limit.
std::optional<std::uint32_t> pauseTicks(std::int32_t seconds);
// Wait n seconds or until a key arrives (the key stays unread).
void pause(Machine& machine, std::int32_t seconds);

} // namespace tolvane::host
