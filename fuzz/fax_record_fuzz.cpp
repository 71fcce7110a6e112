// The fax record and the sender list over arbitrary bytes. The first input
// byte splits the rest into the record and the list.
#include "failure/failure.h"
#include "host/memory_machine.h"
#include "input/fax_record.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvane;
    // Without a first byte, size - 1 below would wrap to a huge length.
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The record's share goes in steps of four bytes, at most 1020, and stops at what is there. A
    // first byte of 3 with 20 bytes after it gives 12 to the record and 8 to the list; with only 5
    // after it, the record takes all 5 and the list is empty.
    const std::size_t split = std::min<std::size_t>(data[0] * 4u, bytes.size());
    host::MemoryMachine machine;
    machine.writeFile("C:\\FAX.DAT", bytes.substr(0, split));
    machine.writeFile("C:\\SENDERS.LST", bytes.substr(split));
    host::OpenFileTable files;
    input::FieldReader record(machine, files);
    input::FieldReader list(machine, files);
    try {
        input::openRecordAndList(record, "FAX.DAT", list, "SENDERS.LST");
        const input::FaxRecord fax = input::readFaxRecord(record);
        if (fax.faxName.size() > 11 || fax.senderId.size() > 12) std::abort();
        (void)input::isListed(list, fax.senderId);
    } catch (const failure::Failure& failed) {
        // Arbitrary bytes may end the reading in these two kinds only.
        if (failed.kind != failure::FailureKind::inputPastEnd &&
            failed.kind != failure::FailureKind::illegalFunctionCall)
            std::abort();
    }
    return 0;
}
