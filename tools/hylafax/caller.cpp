/*
 * Turns the CallID values of one call into a number fit for use, or into a sentence for the log
 * that says why there is none. callerNumber gets the position from callerNumberField, then puts
 * the value there through one test after another; the first that fails gives the reason. Nothing
 * is kept between calls.
 */
#include "hylafax/caller.h"

#include "host/dos_path.h"
#include "input/station.h"

namespace tolvane::hylafax {

namespace {

// A CallID value as a log line shows it: quoted, bytes a terminal would
// obey as "?", and a long one cut.
std::string shown(std::string_view value) {
    // The cut falls on the raw bytes, before they are made printable: a value of 41 bytes shows
    // its first 40, with the dots outside the closing quote.
    constexpr std::size_t most = 40;
    const std::string text = host::dospath::printable(value.substr(0, most));
    return '"' + text + (value.size() > most ? "\"..." : "\"");
}

} // namespace

std::optional<int> callerNumberField(const Settings& settings) {
    const std::optional<std::string> given = settings.value(callerNumberFieldKey);
    if (!given || given->empty()) return defaultCallerNumberField;
    int field = 0;
    for (char c : *given) {
        // Testing field before it grows keeps it at 999 or less and clear of overflow: "100"
        // passes, "1000" stops at its fourth digit. "0" gets through the loop and falls to the
        // test below.
        if (c < '0' || c > '9' || field > 99) return std::nullopt;
        field = field * 10 + (c - '0');
    }
    if (field < 1) return std::nullopt;
    return field;
}

bool screensCallerNumber(const Settings& settings) {
    return settings.valueOr(screenCallerNumberKey, "yes") != "no";
}

CallerNumber callerNumber(const Settings& settings, const std::vector<std::string>& callIdValues) {
    const auto none = [](std::string why) { return CallerNumber{std::nullopt, std::move(why)}; };
    const std::optional<int> field = callerNumberField(settings);
    if (!field)
        return none(std::string(callerNumberFieldKey) + "=" +
                    shown(settings.valueOr(callerNumberFieldKey, "")) +
                    " names no CallID value (1 is the first)");
    const std::string which = "CallID value " + std::to_string(*field);
    const auto at = static_cast<std::size_t>(*field - 1);
    if (at >= callIdValues.size()) return none("no caller number: the call has no " + which);
    const std::string& value = callIdValues[at];
    // Has to come before the blank test, since front and back need a value that is not empty.
    if (value.empty()) return none("no caller number: " + which + " is empty");
    for (char c : value)
        if (!input::isSenderIdByte(c))
            return none("the caller number " + shown(value) +
                        " is not used: it holds a byte no fax record can carry");
    if (value.front() == ' ' || value.back() == ' ')
        return none("the caller number " + shown(value) + " is not used: it has a blank at an end");
    if (value.size() > input::senderIdWidth)
        return none("the caller number " + shown(value) + " is not used: it is longer than the " +
                    std::to_string(input::senderIdWidth) + " characters of the record's field");
    return CallerNumber{value, {}};
}

} // namespace tolvane::hylafax
