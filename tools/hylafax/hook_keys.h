// The names in the receive hook's settings file that are the hook's own
// (and, for STATION, LOG and the caller's number, the refusal program's);
// every other entry of the file goes into the environment that TOLVANE and
// its scripts get (DOSDRIVES, COMSPEC, PATH, BGFAX_HYLAFAX, ...).
// tolvane-check reads the file by the same names.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace tolvane::hylafax {

// The station's start-up folder (a host path).
inline constexpr const char* stationKey = "STATION";
// The LOG (a host path; none without it).
inline constexpr const char* logKey = "LOG";
// The program to run; default: tolvane beside the hook.
inline constexpr const char* tolvaneKey = "TOLVANE";
// HylaFAX's own faxrcvd, run afterwards.
inline constexpr const char* chainKey = "FAXRCVD";
// Whether faxrcvd runs for a fax that was screened out: yes or no (default).
inline constexpr const char* chainScreenedKey = "FAXRCVD_SCREENED";
// Which CallID value is the number (1-based).
inline constexpr const char* callerNumberFieldKey = "CALLER_NUMBER_FIELD";
// Whether the receive hook screens by the caller's number as well as by
// the TSI: yes (default) or no.
inline constexpr const char* screenCallerNumberKey = "SCREEN_CALLER_NUMBER";

inline constexpr std::array<std::string_view, 7> hookOwnKeys = {
    stationKey,           logKey, tolvaneKey, chainKey, chainScreenedKey, callerNumberFieldKey,
    screenCallerNumberKey};

// Whether an entry of the settings file is the hook's own, and so stays out
// of TOLVANE's environment.
inline bool isHookOwnKey(std::string_view name) {
    return std::find(hookOwnKeys.begin(), hookOwnKeys.end(), name) != hookOwnKeys.end();
}

} // namespace tolvane::hylafax
