// The caller's number of a call, from the CallID values that faxgetty hands
// its commands after their own arguments (FaxRcvdCmd, DynamicConfig). They
// come in the order of the modem's CallIDPattern lines, so the settings say
// which of them is the number: CALLER_NUMBER_FIELD, 1 (the first) unless
// given. The number comes from the phone line: it is used only as it came,
// when the sender's field of a fax record can carry it, never cleaned into
// some other number. Pure functions over text.
#pragma once

#include "hylafax/hook_keys.h"
#include "hylafax/settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::hylafax {

inline constexpr int defaultCallerNumberField = 1;

// The caller's number, or why there is none that can be used (a line fit
// for a log: no byte of the call's data in it that a terminal would obey).
struct CallerNumber {
    std::optional<std::string> number;
    std::string whyNot; // empty when there is a number
};

// The number from the call's CallID values (those after the command's own
// arguments), by CALLER_NUMBER_FIELD of `settings`.
CallerNumber callerNumber(const Settings& settings, const std::vector<std::string>& callIdValues);

// The value of CALLER_NUMBER_FIELD, or nullopt when it names no CallID
// value (not a whole number from 1 up).
std::optional<int> callerNumberField(const Settings& settings);

// Whether SCREEN_CALLER_NUMBER keeps screening by the caller's number on
// (anything but "no"); a value other than yes or no is reported by
// tolvane-check.
bool screensCallerNumber(const Settings& settings);

} // namespace tolvane::hylafax
