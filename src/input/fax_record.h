// The fax record that the fax program leaves, and the sender list.
#pragma once

#include "input/field_reader.h"

#include <string>
#include <string_view>

namespace tolvane::input {

struct FaxRecord {
    std::string faxName;  // characters 33 to 43 of the record text
    std::string senderId; // characters 46 to 57
};

// The cuts out of a record text (the third field's value).
FaxRecord cutFaxRecord(std::string_view recordText);

// Open the record (deny-none) and then the list (compatibility), both before
// either is read.
void openRecordAndList(FieldReader& record, std::string_view recordPath, FieldReader& list,
                       std::string_view senderListPath);

// Three fields of the record, then the cuts.
FaxRecord readFaxRecord(FieldReader& record);

// Whether senderId is on the list: at most 500 fields, "EOF" ends it.
bool isListed(FieldReader& list, std::string_view senderId);

} // namespace tolvane::input
