/*
 * Finds a variable by walking the entries in order and comparing the part before the first equals
 * sign, so an earlier entry hides a later one of the same name.
 */
#include "host/environment.h"

#include "host/dos_path.h"

#include <cstddef>

namespace tolvane::host {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (dospath::upper(a[i]) != dospath::upper(b[i])) return false;
    return true;
}

} // namespace

std::optional<std::string> environmentValue(const std::vector<std::string>& entries,
                                            std::string_view name) {
    for (const std::string& entry : entries) {
        const std::size_t equals = entry.find('=');
        // An entry without an equals sign is passed over; "A=B=C" gives "B=C" for A.
        if (equals != std::string::npos &&
            sameName(std::string_view(entry).substr(0, equals), name))
            return entry.substr(equals + 1);
    }
    return std::nullopt;
}

} // namespace tolvane::host
