// Entries of a program's environment, "NAME=value", looked up by name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::host {

// The value of the first entry whose name is `name`, letter case not
// mattering (DOS capitals), or nullopt when there is none. COMSPEC is not
// looked up this way: DOS takes only its capitalised entry (runCommand()).
std::optional<std::string> environmentValue(const std::vector<std::string>& entries,
                                            std::string_view name);

} // namespace tolvane::host
