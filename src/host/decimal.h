// A decimal number written as digits alone: no sign, no blank, no other
// byte. The one reading of such numbers for the program and its tools
// (exit codes, ERRORLEVELs, the digits of a clock or a mark, settings).
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace tolvane::host {

// The value of the whole text; nullopt when it is empty, holds anything
// but the digits 0 to 9, or is too large for T. Leading zeros count for
// nothing ("007" is 7).
template <typename T> std::optional<T> decimalValue(std::string_view text) {
    // from_chars takes a minus sign for a signed T: only a digit may lead.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

} // namespace tolvane::host
