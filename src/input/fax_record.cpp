// The run's reading of the fax record and the sender list.
#include "input/fax_record.h"

namespace tolvane::input {

void openRecordAndList(FieldReader& record, std::string_view recordPath, FieldReader& list,
                       std::string_view senderListPath) {
    // The fax program may still hold its record open, so nothing is denied
    // to it.
    record.openShared(recordPath);
    list.openPlain(senderListPath);
}

FaxRecord readFaxRecord(FieldReader& record) {
    // The record text is the last field.
    const std::vector<std::string> fields = record.readFields(recordFieldCount);
    return cutFaxRecord(fields.back());
}

bool isListed(FieldReader& list, std::string_view senderId) {
    // "EOF" ends the list before any comparison, so no sender is ever
    // listed under that name.
    SenderListScan scan(list);
    while (const std::optional<std::string_view> entry = scan.next())
        if (*entry == senderId) return true;
    return false;
}

} // namespace tolvane::input
