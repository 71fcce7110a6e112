/*
 * Reads the command line in one pass from left to right and stops at the first mistake, with
 * nullopt and one sentence in `error`. A word is tested as a help flag, then as "--", then as a
 * log path, and what is left must be an option with a value. An option given twice keeps its last
 * value, while a second log is refused.
 */
#include "report/command_line.h"

#include <string_view>

namespace tolvane::report {

std::optional<Arguments> parseArguments(std::span<const std::string> arguments,
                                        std::string& error) {
    Arguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            parsed.help = true;
            continue;
        }
        if (argument == "--") {
            // With "--" at i, exactly one word must follow: for "-- -x", i is 0 and the size 2.
            // This is how a log whose name starts with "-" can be given.
            if (i + 2 != arguments.size() || parsed.log) {
                error = "\"--\" is followed by the log file alone";
                return std::nullopt;
            }
            parsed.log = arguments[i + 1];
            break;
        }
        if (!argument.starts_with("-") || argument == "-") {
            if (parsed.log) {
                error =
                    "one log file at most: \"" + *parsed.log + "\" and \"" + arguments[i] + "\"";
                return std::nullopt;
            }
            parsed.log = arguments[i];
            continue;
        }
        std::string_view option = argument;
        std::optional<std::string> value;
        // Only the first "=" splits, so "--svg=a=b" names the file "a=b".
        if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
            option = argument.substr(0, equals);
            value = std::string(argument.substr(equals + 1));
        }
        if (option != "--since" && option != "--svg" && option != "--hook-log") {
            error = "unknown option " + std::string(option);
            return std::nullopt;
        }
        if (!value) {
            if (i + 1 == arguments.size()) {
                error = std::string(option) + " needs a value";
                return std::nullopt;
            }
            // Stepping i past the value keeps the loop from taking it for the log.
            value = arguments[++i];
        }
        if (option == "--hook-log") {
            if (value->empty()) {
                error = "--hook-log needs a file name";
                return std::nullopt;
            }
            parsed.hookLog = *value;
            continue;
        }
        if (option == "--svg") {
            if (value->empty()) {
                error = "--svg needs a file name";
                return std::nullopt;
            }
            parsed.svg = *value;
            continue;
        }
        parsed.since = parseDay(*value);
        if (!parsed.since) {
            error = "--since takes a date as the log writes it, MM-DD-YYYY (12-24-2026), not \"" +
                    *value + "\"";
            return std::nullopt;
        }
    }
    return parsed;
}

} // namespace tolvane::report
