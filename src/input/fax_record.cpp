// The fax record that the fax program leaves, and the sender list.
#include "input/fax_record.h"

#include "failure/failure.h"

#include <new>

namespace tolvane::input {

namespace {

// Where the record text carries its two values (1-based) and how wide they are.
constexpr std::size_t faxNameStart = 33;
constexpr std::size_t faxNameWidth = 11;
constexpr std::size_t senderIdStart = 46;
constexpr std::size_t senderIdWidth = 12;

// The record's third field is the record text.
constexpr int recordFieldCount = 3;

// Only this many fields of the sender list are ever read.
constexpr int senderListFieldLimit = 500;

// Characters start.. of the text, at most width of them; nothing is trimmed.
std::string_view cut(std::string_view text, std::size_t start, std::size_t width) {
    if (text.size() < start) return {};
    return text.substr(start - 1, width);
}

} // namespace

FaxRecord cutFaxRecord(std::string_view recordText) {
    try {
        return FaxRecord{std::string(cut(recordText, faxNameStart, faxNameWidth)),
                         std::string(cut(recordText, senderIdStart, senderIdWidth))};
    } catch (const std::bad_alloc&) {
        failure::raiseFailure(failure::FailureKind::outOfStringSpace);
    }
}

void openRecordAndList(FieldReader& record, std::string_view recordPath, FieldReader& list,
                       std::string_view senderListPath) {
    // The fax program may still hold its record open, so nothing is denied
    // to it.
    record.openShared(recordPath);
    list.openPlain(senderListPath);
}

FaxRecord readFaxRecord(FieldReader& record) {
    const std::vector<std::string> fields = record.readFields(recordFieldCount);
    return cutFaxRecord(fields.back());
}

bool isListed(FieldReader& list, std::string_view senderId) {
    for (int count = 0; count < senderListFieldLimit; ++count) {
        // Each entry is looked at where it lies in the block; none is copied.
        const std::string_view field = list.nextField();
        // "EOF" ends the list before any comparison, so no sender is ever
        // listed under that name.
        if (field == "EOF") return false;
        if (field == senderId) return true;
    }
    return false;
}

} // namespace tolvane::input
