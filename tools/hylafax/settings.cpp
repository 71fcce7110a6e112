/*
 * Turns settings text into name and value pairs and answers lookups on them. The parser cuts the
 * text into lines, trims each, and gives up at the first bad one, handing back no settings at all.
 * Lookups then run over the kept entries, where names must match in letter case too.
 */
#include "hylafax/settings.h"

namespace tolvane::hylafax {

namespace {

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool isName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              (c >= '0' && c <= '9')))
            return false;
    return true;
}

} // namespace

std::optional<std::string> Settings::value(std::string_view name) const {
    // Parsing keeps duplicates, so the search runs from the end: KILL=5 followed later by KILL=8
    // gives 8.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->first == name) return it->second;
    return std::nullopt;
}

// A name with nothing after its '=' gives `otherwise`, just as a missing one does, while value()
// returns the empty string for it.
std::string Settings::valueOr(std::string_view name, std::string_view otherwise) const {
    const std::optional<std::string> found = value(name);
    return found && !found->empty() ? *found : std::string(otherwise);
}

std::optional<Settings> parseSettings(std::string_view text, std::string& error) {
    Settings settings;
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (line.empty() || line.front() == '#') continue;
        // Only the first '=' splits the line, so A=b=c gives A the value b=c.
        const std::size_t equals = line.find('=');
        const std::string_view name =
            trimmed(line.substr(0, equals == std::string_view::npos ? line.size() : equals));
        if (equals == std::string_view::npos || !isName(name)) {
            error = "line " + std::to_string(number) + " is not NAME=VALUE: " + std::string(line);
            return std::nullopt;
        }
        settings.entries.emplace_back(std::string(name),
                                      std::string(trimmed(line.substr(equals + 1))));
    }
    return settings;
}

} // namespace tolvane::hylafax
