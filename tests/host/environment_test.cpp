/*
 * Checks how environmentValue finds a name in a list of NAME=value strings, and which names and
 * entries give nullopt instead of a value.
 */
#include "host/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tolvane::host::environmentValue;

TEST(Environment, FirstEntryOfTheNameLetterCaseNotMattering) {
    // Path stands before PATH, so a lookup of PATH shows that the first match wins even over a
    // later one spelt exactly so.
    const std::vector<std::string> entries{"NOEQUALS", "Path=C:\\BGFAX", "PATH=D:\\",
                                           "EMPTY=",   "\x84=x",         "A=B=C"};
    EXPECT_EQ(environmentValue(entries, "PATH"), "C:\\BGFAX");
    EXPECT_EQ(environmentValue(entries, "path"), "C:\\BGFAX");
    EXPECT_EQ(environmentValue(entries, "EMPTY"), "");
    EXPECT_EQ(environmentValue(entries, "A"), "B=C");
    EXPECT_EQ(environmentValue(entries, "NOEQUALS"), std::nullopt);
    EXPECT_EQ(environmentValue(entries, "PAT"), std::nullopt);
    // CP437 a-umlaut and its capital: only a to z have capitals.
    EXPECT_EQ(environmentValue(entries, "\x8E"), std::nullopt);
    EXPECT_EQ(environmentValue({}, "PATH"), std::nullopt);
}
