// The scripted outcomes of the fax line: BGFAX_OUTCOMES="2,0" makes the
// first attempt end with exit code 2 and the second and every later one
// with 0; the last value repeats. Pure functions over text.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvane::bgfax {

// The exit codes, 0 to 255, separated by commas (blanks around them
// allowed). An empty text is "0": every attempt succeeds. nullopt for
// anything else.
std::optional<std::vector<int>> parseOutcomes(std::string_view text);

// The exit code of the n-th attempt (1 is the first).
int outcomeOf(const std::vector<int>& outcomes, std::size_t attempt);

} // namespace tolvane::bgfax
