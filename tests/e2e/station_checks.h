// Reading what a station run left behind: the fax line's transcript, the
// lines of the activity log, and the clock texts in them.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace tolvane::e2e {

// A failed run's line for the operator: standard error holds exactly one
// line, from tolvane, with the parts in this order.
inline ::testing::AssertionResult isDiagnosticLine(const std::string& errors,
                                                   const std::vector<std::string>& parts) {
    if (errors.empty() || errors.find('\n') != errors.size() - 1)
        return ::testing::AssertionFailure() << "not one line: " << errors;
    if (!errors.starts_with("tolvane: "))
        return ::testing::AssertionFailure() << "not from tolvane: " << errors;
    std::size_t at = 0;
    for (const std::string& part : parts) {
        at = errors.find(part, at);
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "no \"" << part << "\" in order in " << errors;
        at += part.size();
    }
    return ::testing::AssertionSuccess();
}

// One SEND line of BGFAX.TRN:
//   SEND attempt=1 date=01-02-2000 time=13:05:09 file=FAX0001.REC dest=5551234 result=2 copy=-
struct Sending {
    std::string attempt, date, time, file, destination, result, copy;
};

// The CR LF ended lines of a text, without their line ends; a last line
// without one is kept as it is.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The text after "key=" up to the next blank (or the end).
inline std::string valueOf(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "<none>";
    const std::size_t from = at + key.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}

// Every sending recorded in a transcript, in order (a missing transcript
// reads as "<missing>", which holds none).
inline std::vector<Sending> sendingsIn(const std::string& transcript) {
    std::vector<Sending> sendings;
    for (const std::string& line : linesOf(transcript)) {
        if (line.rfind("SEND ", 0) != 0) continue;
        sendings.push_back({valueOf(line, "attempt"), valueOf(line, "date"), valueOf(line, "time"),
                            valueOf(line, "file"), valueOf(line, "dest"), valueOf(line, "result"),
                            valueOf(line, "copy")});
    }
    return sendings;
}

// Patterns for the clock texts: HH:MM:SS and MM-DD-YYYY.
inline const std::string timePattern = "([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]";
inline const std::string datePattern = "(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-[0-9]{4}";

// Whether the whole text matches the pattern (ECMAScript syntax).
inline bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// A regular expression that matches the text literally.
inline std::string literally(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// The activity log's lines as patterns: a new fax received, its line
// ending as given (" was not forwarded", " was forwarded ", ...), a queued
// fax sent to 5551234, and a queued fax whose sending failed, kept as its
// mark.
inline std::string receivedLine(const std::string& fax, const std::string& sender,
                                const std::string& ending) {
    return "Fax file " + literally(fax) + " received at " + timePattern + " on " + datePattern +
           " from " + literally(sender) + ending;
}
inline std::string dispatchedLine(const std::string& recName) {
    return "FAX " + literally(recName) + " SENT TO 5551234 AT " + timePattern + " On " +
           datePattern;
}
inline std::string keptLine(const std::string& recName, const std::string& mark, int status) {
    return "FAX " + literally(recName) + " FAILED, KEPT AS " + literally(mark) + ", ERRORLEVEL " +
           std::to_string(status) + " AT " + timePattern + " On " + datePattern;
}

} // namespace tolvane::e2e
