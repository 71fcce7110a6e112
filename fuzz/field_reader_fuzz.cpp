// The field reader over arbitrary bytes: every field it gives back keeps the
// limits of a value, and every read ends in a value or a failure.
#include "failure/failure.h"
#include "host/memory_machine.h"
#include "input/field_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvane;
    host::MemoryMachine machine;
    machine.writeFile("C:\\INPUT.TXT",
                      std::string_view(reinterpret_cast<const char*>(data), size));
    host::OpenFileTable files;
    input::FieldReader reader(machine, files);
    try {
        reader.openPlain("INPUT.TXT");
        // Each field takes at least one byte, so this ends before size + 1.
        for (std::size_t i = 0; i <= size; ++i) {
            const std::string value = reader.readField();
            if (value.size() > input::maxFieldBytes) std::abort();
            if (value.find('\0') != std::string::npos) std::abort();
        }
        std::abort(); // more fields than bytes
    } catch (const failure::Failure& failed) {
        if (failed.kind != failure::FailureKind::inputPastEnd &&
            failed.kind != failure::FailureKind::illegalFunctionCall)
            std::abort();
    }
    return 0;
}
