/*
 * Pins how decimalValue and hasDigitShape judge text: one table for int, then the limits of a
 * narrower and a wider type, then fixed-width patterns. A text yields a number only if it is
 * digits from end to end and fits the type asked for; otherwise the result is nullopt, which keeps
 * a refused text apart from a real 0.
 */
#include "host/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using tolvane::host::decimalValue;

namespace {

struct DecimalCase {
    std::string text;
    std::optional<int> value;
};

const DecimalCase decimalCases[] = {
    {"0", 0},
    {"7", 7},
    {"007", 7},
    {"255", 255},
    {"2147483647", 2147483647},
    {"2147483648", std::nullopt}, // too large for an int
    {"99999999999999999999", std::nullopt},
    {"", std::nullopt},
    {"-1", std::nullopt},
    {"+1", std::nullopt},
    {" 1", std::nullopt},
    {"1 ", std::nullopt},
    {"1a", std::nullopt},
    {"0x1", std::nullopt},
    {"1.5", std::nullopt},
    {"\xB9", std::nullopt}, // a superscript one in a DOS code page
};

TEST(Decimal, TheWholeTextAsDigitsOrNothing) {
    for (const DecimalCase& c : decimalCases)
        EXPECT_EQ(decimalValue<int>(c.text), c.value) << '"' << c.text << '"';
}

TEST(Decimal, TheRangeIsTheTypes) {
    // The template argument sets the limit: 256 must be refused for uint8_t, not wrapped to 0, and
    // 99999999999 fits long long though it is past INT_MAX.
    EXPECT_EQ(decimalValue<std::uint8_t>("255"), 255);
    EXPECT_EQ(decimalValue<std::uint8_t>("256"), std::nullopt);
    EXPECT_EQ(decimalValue<long long>("99999999999"), 99999999999LL);
}

TEST(Decimal, AShapeAsksForADigitAtEachNine) {
    using tolvane::host::hasDigitShape;
    EXPECT_TRUE(hasDigitShape("07:05:12", "99:99:99"));
    EXPECT_TRUE(hasDigitShape("12-24-2026 07:05:10", "99-99-9999 99:99:99"));
    EXPECT_FALSE(hasDigitShape("7:05:12", "99:99:99"));   // short
    EXPECT_FALSE(hasDigitShape("07:05:1x", "99:99:99"));  // not a digit
    EXPECT_FALSE(hasDigitShape("07-05-12", "99:99:99"));  // another separator
    EXPECT_FALSE(hasDigitShape("07:05:123", "99:99:99")); // long
}

} // namespace
