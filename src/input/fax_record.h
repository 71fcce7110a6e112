// The run's reading of the fax record that the fax program leaves and of
// the sender list, by the station's rules (input/station.h).
#pragma once

#include "input/field_reader.h"
#include "input/station.h"

#include <string_view>

namespace tolvane::input {

// Open the record (deny-none) and then the list (compatibility), both before
// either is read.
void openRecordAndList(FieldReader& record, std::string_view recordPath, FieldReader& list,
                       std::string_view senderListPath);

// Three fields of the record, then the cuts.
FaxRecord readFaxRecord(FieldReader& record);

// Whether senderId is on the list: at most 500 fields, "EOF" ends it.
bool isListed(FieldReader& list, std::string_view senderId);

} // namespace tolvane::input
