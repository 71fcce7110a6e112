// The TOLVANE.CFG of a test station: the ten values, each at its place in
// the station's table of values, and the file's text.
#pragma once

#include "input/station.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::test {

class StationConfig {
  public:
    using Value = input::ConfigValue;

    // The test station: drive C holds the start-up folder STATION (with the
    // sender list and the log) and the fax folder FAX; new faxes forwarded
    // at once.
    StationConfig() {
        set(Value::unused1, "TOLVANE test");
        set(Value::unused2, "1");
        set(Value::faxRecord, "C:\\FAX\\NEWFAX.DAT");
        set(Value::senderList, "C:\\STATION\\SENDERS.LST");
        set(Value::activityLog, "C:\\STATION\\TOLVANE.LOG");
        set(Value::forwardTo, "5551234");
        set(Value::unused7, "unused");
        set(Value::faxFolder, "C:\\FAX");
        set(Value::holdTime, "00:00:00");
        set(Value::holdMode, "N");
    }

    // A station whose start-up folder is drive C itself, as the HylaFAX
    // hook runs one: the record, the sender list and the log there, the fax
    // folder C:\FAX, faxes forwarded to 5550001.
    static StationConfig atDriveRoot() {
        return StationConfig()
            .set(Value::faxRecord, "C:\\NEWFAX.DAT")
            .set(Value::senderList, "C:\\SENDERS.LST")
            .set(Value::activityLog, "C:\\TOLVANE.LOG")
            .set(Value::forwardTo, "5550001");
    }

    StationConfig& set(Value value, std::string text) {
        values_[indexOf(value)] = std::move(text);
        return *this;
    }
    const std::string& operator[](Value value) const { return values_[indexOf(value)]; }

    // The values in the order they are read.
    std::vector<std::string> values() const { return {values_.begin(), values_.end()}; }

    // The file as a station writes it: one value a line.
    std::string text(std::string_view lineEnd = "\r\n") const { return textOf(values(), lineEnd); }

    // Any values, so many as given, one a line: for a file that is not
    // what the station reads.
    static std::string textOf(const std::vector<std::string>& values,
                              std::string_view lineEnd = "\r\n") {
        std::string text;
        for (const std::string& value : values) {
            text += value;
            text += lineEnd;
        }
        return text;
    }

  private:
    static std::size_t indexOf(Value value) {
        return static_cast<std::size_t>(input::positionOf(value) - 1);
    }
    std::array<std::string, input::configValueCount> values_;
};

} // namespace tolvane::test
