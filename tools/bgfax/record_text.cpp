/*
 * Builds the text of a simulated fax, three lines ended by CR LF, from the sender and the time.
 */
#include "bgfax/record_text.h"

#include "host/clock_text.h"

namespace tolvane::bgfax {

std::string faxContents(std::string_view senderId, const host::DateTime& received) {
    return "SIMULATED FAX\r\nFROM: " + std::string(senderId) +
           "\r\nRECEIVED: " + host::dateText(received) + ' ' + host::timeText(received) + "\r\n";
}

} // namespace tolvane::bgfax
