/*
 * Reads the comma-separated exit codes into a list and picks one of them by the number of the
 * attempt.
 */
#include "bgfax/outcomes.h"

#include "host/decimal.h"

#include <string>

namespace tolvane::bgfax {

namespace {

constexpr int maxCode = 255;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::vector<int>> parseOutcomes(std::string_view text) {
    // Text of blanks alone is one success, but an empty item in a list, as in "2,", is refused
    // below.
    if (trimmed(text).empty()) return std::vector<int>{0};
    std::vector<int> outcomes;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view item = trimmed(text.substr(0, comma));
        if (item.empty()) return std::nullopt;
        const std::optional<int> code = host::decimalValue<int>(item);
        if (!code || *code > maxCode) return std::nullopt;
        outcomes.push_back(*code);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return outcomes;
}

int outcomeOf(const std::vector<int>& outcomes, std::size_t attempt) {
    if (outcomes.empty()) return 0;
    // Attempt 0 is treated as the first. With the codes 2 and 0, attempt 1 takes index 0 and gives
    // 2, and attempt 5 lies past the end and gives the last code, 0.
    const std::size_t index = attempt == 0 ? 0 : attempt - 1;
    return index < outcomes.size() ? outcomes[index] : outcomes.back();
}

} // namespace tolvane::bgfax
