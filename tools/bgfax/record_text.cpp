#include "bgfax/record_text.h"

#include "host/services.h"

namespace tolvane::bgfax {

namespace {

constexpr std::size_t callDataWidth = 32;

std::string padded(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.append(width - out.size(), ' ');
    return out;
}

} // namespace

std::string recordLine(std::string_view faxName, std::string_view senderId,
                       const host::DateTime& received) {
    const std::string callData =
        "RX " + host::dateText(received) + ' ' + host::timeText(received) + " PORT 1";
    return "BGFAX,1," + padded(callData, callDataWidth) + padded(faxName, faxNameWidth) + "  " +
           padded(senderId, senderIdWidth) + "\r\n";
}

std::string faxContents(std::string_view senderId, const host::DateTime& received) {
    return "SIMULATED FAX\r\nFROM: " + std::string(senderId) +
           "\r\nRECEIVED: " + host::dateText(received) + ' ' + host::timeText(received) + "\r\n";
}

} // namespace tolvane::bgfax
