/*
 * Expansion is one pass from left to right into a new string, so text put in for a parameter is
 * never scanned again and a '%' inside a value stays as it is.
 */
#include "command/expand.h"

#include "host/environment.h"

#include <cstddef>

namespace tolvane::command {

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
            // One digit is taken, so "%12" is parameter 1 followed by a plain 2.
            const auto index = static_cast<std::size_t>(next - '0');
            if (index < parameters.size()) out += parameters[index];
            i += 2;
        } else {
            const std::size_t close = line.find('%', i + 1);
            if (close == std::string_view::npos) {
                // Only the '%' is skipped; the next turns copy what follows, so "50% off" gives
                // "50 off".
                ++i; // drop the lone '%'
                continue;
            }
            out +=
                host::environmentValue(environment, line.substr(i + 1, close - i - 1)).value_or("");
            i = close + 1;
        }
    }
    return out;
}

} // namespace tolvane::command
