// The interpreter's line parser over arbitrary bytes: every batch line
// parses to some command, and an IF's command parses again, as the
// interpreter does when the condition holds.
#include "command/parse.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void parseAll(std::string_view line, int depth) {
    const tolvane::command::Command command = tolvane::command::parseLine(line);
    if (command.kind == tolvane::command::Kind::ifCommand) {
        if (!command.condition) std::abort();
        // Each nested IF is shorter than the line it stands in.
        if (command.then.size() >= line.size()) std::abort();
        if (depth < 64) parseAll(command.then, depth + 1);
    }
    (void)tolvane::command::splitArguments(command.tail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : tolvane::command::batchLines(bytes)) {
        parseAll(line, 0);
        (void)tolvane::command::sameLabel(line, "START");
    }
    return 0;
}
