// The field reader over arbitrary bytes: every field it gives back keeps the
// limits of a value, every read ends in a value or a failure, and the values
// seen in place are the ones read as texts.
#include "failure/failure.h"
#include "host/memory_machine.h"
#include "input/field_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tolvane;

struct Reading {
    std::vector<std::string> values;
    failure::FailureKind end{};
};

// Every field of the file, up to the failure that ends the reading: each
// read as a text, or (inPlace) two of every three seen in place.
Reading readAll(host::Machine& machine, std::size_t size, bool inPlace) {
    host::OpenFileTable files;
    input::FieldReader reader(machine, files);
    Reading reading;
    try {
        reader.openPlain("INPUT.TXT");
        // Each field takes at least one byte, so this ends before size + 1.
        for (std::size_t i = 0; i <= size; ++i) {
            std::string value =
                inPlace && i % 3 != 0 ? std::string(reader.nextField()) : reader.readField();
            if (value.size() > input::maxFieldBytes) std::abort();
            if (value.find('\0') != std::string::npos) std::abort();
            reading.values.push_back(std::move(value));
        }
        std::abort(); // more fields than bytes
    } catch (const failure::Failure& failed) {
        if (failed.kind != failure::FailureKind::inputPastEnd &&
            failed.kind != failure::FailureKind::illegalFunctionCall)
            std::abort();
        reading.end = failed.kind;
    }
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    host::MemoryMachine machine;
    machine.writeFile("C:\\INPUT.TXT", std::string_view(reinterpret_cast<const char*>(data), size));
    const Reading texts = readAll(machine, size, false);
    const Reading seen = readAll(machine, size, true);
    if (texts.values != seen.values || texts.end != seen.end) std::abort();
    return 0;
}
