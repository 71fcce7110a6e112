// The small settings files of the HylaFAX programs: one NAME=VALUE a line,
// blank lines and lines starting with '#' left out, blanks around the name
// and at the ends of the value dropped. Pure functions over text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::hylafax {

struct Settings {
    // In the order of the file; a name given twice counts with its last value.
    std::vector<std::pair<std::string, std::string>> entries;

    std::optional<std::string> value(std::string_view name) const;
    std::string valueOr(std::string_view name, std::string_view otherwise) const;
};

// nullopt, and the line in `error`, for a line that is not NAME=VALUE.
std::optional<Settings> parseSettings(std::string_view text, std::string& error);

} // namespace tolvane::hylafax
