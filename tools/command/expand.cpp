#include "command/expand.h"

#include "host/dos_path.h"

#include <cstddef>

namespace tolvane::command {

namespace {

using host::dospath::upper;

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

std::string valueOf(std::string_view name, const std::vector<std::string>& environment) {
    for (const std::string& entry : environment) {
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos &&
            sameName(std::string_view(entry).substr(0, equals), name))
            return entry.substr(equals + 1);
    }
    return "";
}

} // namespace

std::string expandParameters(std::string_view line, const std::vector<std::string>& parameters,
                             const std::vector<std::string>& environment) {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= line.size()) break; // a '%' at the end opens nothing
        const char next = line[i + 1];
        if (next == '%') {
            out += '%';
            i += 2;
        } else if (next >= '0' && next <= '9') {
            const auto index = static_cast<std::size_t>(next - '0');
            if (index < parameters.size()) out += parameters[index];
            i += 2;
        } else {
            const std::size_t close = line.find('%', i + 1);
            if (close == std::string_view::npos) {
                ++i; // drop the lone '%'
                continue;
            }
            out += valueOf(line.substr(i + 1, close - i - 1), environment);
            i = close + 1;
        }
    }
    return out;
}

} // namespace tolvane::command
