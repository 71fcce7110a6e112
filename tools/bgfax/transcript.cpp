/*
 * Writes the transcript's lines and counts the sendings in them, so the word that opens a line in
 * sendLine must stay the one sendingsIn looks for.
 */
#include "bgfax/transcript.h"

namespace tolvane::bgfax {

std::string sendLine(const SendEntry& e) {
    return "SEND attempt=" + std::to_string(e.attempt) + " date=" + e.date + " time=" + e.time +
           " file=" + e.file + " dest=" + e.destination + " result=" + std::to_string(e.result) +
           " copy=" + e.copy + "\r\n";
}

std::string receiveLine(const ReceiveEntry& e) {
    return "RECEIVE date=" + e.date + " time=" + e.time + " fax=" + e.faxName +
           " sender=" + e.senderId + " record=" + e.recordPath + "\r\n";
}

std::size_t sendingsIn(std::string_view transcript) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < transcript.size()) {
        std::size_t end = transcript.find('\n', start);
        // A last line without a line feed still counts; its end is then the end of the text, and
        // the loop stops after it.
        if (end == std::string_view::npos) end = transcript.size();
        if (transcript.substr(start, end - start).starts_with("SEND ")) ++count;
        start = end + 1;
    }
    return count;
}

} // namespace tolvane::bgfax
