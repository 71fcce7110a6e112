// A decimal number written as digits alone: no sign, no blank, no other
// byte. The one reading of such numbers for the program and its tools
// (exit codes, ERRORLEVELs, the digits of a clock or a mark, settings).
#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tolvane::host {

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the text is laid out as the shape: a digit wherever the shape has
// a 9, the shape's own byte everywhere else ("99:99:99" for a clock time).
constexpr bool hasDigitShape(std::string_view text, std::string_view shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (shape[i] == '9' ? !isDigit(text[i]) : text[i] != shape[i]) return false;
    return true;
}

// The value of the whole text; nullopt when it is empty, holds anything
// but the digits 0 to 9, or is too large for T. Leading zeros count for
// nothing ("007" is 7).
template <typename T> std::optional<T> decimalValue(std::string_view text) {
    // from_chars takes a minus sign for a signed T: only a digit may lead.
    if (text.empty() || !isDigit(text.front())) return std::nullopt;
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

} // namespace tolvane::host
