#include "host/clock_text.h"

#include <cstdio>
#include <string>

namespace tolvane::host {

namespace {

std::string twoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

} // namespace

std::string dateText(const DateTime& now) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", now.month, now.day, now.year);
    return text;
}

// The seconds are rounded from the hundredths; the carry runs through the
// minutes and hours and wraps at midnight, but never touches the date.
std::string timeText(const DateTime& now) {
    int total = now.hour * 3600 + now.minute * 60 + now.second + (now.hundredths >= 50 ? 1 : 0);
    total %= 24 * 3600;
    return twoDigits(total / 3600) + ':' + twoDigits(total / 60 % 60) + ':' + twoDigits(total % 60);
}

std::string dateText(Machine& machine) {
    return dateText(machine.now());
}

std::string timeText(Machine& machine) {
    return timeText(machine.now());
}

// 18.2 ticks a second: 18 per second and one more per five seconds, the
// fifths rounded to the nearest tick.
std::optional<std::uint32_t> pauseTicks(std::int32_t seconds) {
    if (seconds <= 0 || seconds >= 131072) return std::nullopt;
    const auto n = static_cast<std::uint32_t>(seconds);
    return 18 * n + n / 5 + (n % 5 >= 3 ? 1 : 0);
}

void pause(Machine& machine, std::int32_t seconds) {
    machine.waitForKey(pauseTicks(seconds));
}

} // namespace tolvane::host
