#include "input/station.h"

#include "failure/failure.h"
#include "host/clock_text.h"

#include <new>

namespace tolvane::input {

namespace {

// The table stands in the order of the file.
constexpr bool tableInFileOrder() {
    for (std::size_t i = 0; i < configValues.size(); ++i)
        if (positionOf(configValues[i].value) != static_cast<int>(i) + 1) return false;
    return true;
}
static_assert(tableInFileOrder());

// The record's first two fields as the fax program writes them, how the
// call data of a received fax begins, and how wide the call data is: the
// fax name follows it.
constexpr std::string_view programField = "BGFAX";
constexpr std::string_view secondField = "1";
constexpr std::string_view receivedMark = "RX ";
constexpr std::size_t callDataWidth = faxNameStart - 1;
// The blanks between the fax name and the sender's identifier.
constexpr std::size_t nameToSender = senderIdStart - (faxNameStart + faxNameWidth);

// A single letter, in either case.
bool isLetter(std::string_view text, char capital) {
    return text.size() == 1 && (text[0] == capital || text[0] == capital - 'A' + 'a');
}

// Characters start.. of the text, at most width of them; nothing is trimmed.
std::string_view cut(std::string_view text, std::size_t start, std::size_t width) {
    if (text.size() < start) return {};
    return text.substr(start - 1, width);
}

std::string padded(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.append(width - out.size(), ' ');
    return out;
}

} // namespace

Config loadConfig(FieldReader& configFile) {
    configFile.openPlain(configFileName);
    auto values = configFile.readFields(configValueCount);
    configFile.close();
    Config config;
    for (const ConfigValueRule& rule : configValues)
        if (rule.kept)
            config.*rule.kept =
                std::move(values[static_cast<std::size_t>(positionOf(rule.value) - 1)]);
    return config;
}

bool holdModeHolds(std::string_view mode) {
    return isLetter(mode, holdModeYes);
}

bool holdModeIsNo(std::string_view mode) {
    return isLetter(mode, holdModeNo);
}

bool holdsNewFaxes(const Config& config) {
    return holdModeHolds(config.holdMode);
}

std::optional<std::string_view> SenderListScan::next() {
    if (endedAtEof_ || entries_ == senderListMaxEntries) return std::nullopt;
    // Each entry is looked at where it lies in the block; none is copied.
    const std::string_view field = list_.nextField();
    if (field == senderListEnd) {
        endedAtEof_ = true;
        return std::nullopt;
    }
    ++entries_;
    return field;
}

FaxRecord cutFaxRecord(std::string_view recordText) {
    try {
        return FaxRecord{std::string(cut(recordText, faxNameStart, faxNameWidth)),
                         std::string(cut(recordText, senderIdStart, senderIdWidth))};
    } catch (const std::bad_alloc&) {
        failure::raiseFailure(failure::FailureKind::outOfStringSpace);
    }
}

std::string faxRecordLine(std::string_view faxName, std::string_view senderId,
                          const host::DateTime& received) {
    const std::string callData = std::string(receivedMark) + host::dateText(received) + ' ' +
                                 host::timeText(received) + " PORT 1";
    return std::string(programField) + ',' + std::string(secondField) + ',' +
           padded(callData, callDataWidth) + padded(faxName, faxNameWidth) +
           std::string(nameToSender, ' ') + padded(senderId, senderIdWidth) + "\r\n";
}

std::string senderIdAsRead(std::string_view senderId) {
    std::string_view cutOut = senderId.substr(0, senderIdWidth);
    while (!cutOut.empty() && cutOut.back() == ' ')
        cutOut.remove_suffix(1);
    return std::string(cutOut);
}

bool hasFaxRecordLayout(std::string_view bytes) {
    if (!bytes.starts_with(programField) || bytes.substr(programField.size(), 1) != ",")
        return false;
    const std::size_t comma = bytes.find(',', programField.size() + 1);
    return comma != std::string_view::npos && bytes.substr(comma + 1).starts_with(receivedMark);
}

} // namespace tolvane::input
