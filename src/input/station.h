// The station's rules for the files it shares with the fax program and the
// operator: the ten values of TOLVANE.CFG, the sender list, the hold mode
// and the layout of the fax record. tolvane reads by them, tolvane-check
// checks by them, and the fax program's side (the HylaFAX receive hook, the
// fax line stand-in) writes its records by them.
#pragma once

#include "host/machine.h"
#include "input/field_reader.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::input {

// The three files the station reads, as the operator's messages name them.
inline constexpr std::string_view configRole = "the configuration";
inline constexpr std::string_view recordRole = "the fax record";
inline constexpr std::string_view senderListRole = "the sender list";

// ---- TOLVANE.CFG

// The configuration's name, in the start-up folder.
inline constexpr const char* configFileName = "TOLVANE.CFG";

// The values the run goes by, each the text exactly as the field reader
// gives it; nothing is checked when it is loaded.
struct Config {
    std::string recordPath;
    std::string senderListPath;
    std::string logPath;
    std::string forwardNumber;
    std::string faxDirectory;
    std::string holdUntil;
    std::string holdMode;
};

// The ten values by their position (1-based): the n-th field read from the
// file, which a station usually writes one a line.
enum class ConfigValue {
    unused1 = 1,
    unused2,
    faxRecord,
    senderList,
    activityLog,
    forwardTo,
    unused7,
    faxFolder,
    holdTime,
    holdMode,
};

inline constexpr int configValueCount = 10;

struct ConfigValueRule {
    ConfigValue value;
    const char* name;          // as tolvane-check names it
    const char* meaning;       // what the run does with it
    std::string Config::*kept; // where loadConfig keeps it; null for a value read and not used
};

inline constexpr std::array<ConfigValueRule, configValueCount> configValues = {{
    {ConfigValue::unused1, "not used", "read and not used", nullptr},
    {ConfigValue::unused2, "not used", "read and not used", nullptr},
    {ConfigValue::faxRecord, "fax record", "the fax record the fax program writes",
     &Config::recordPath},
    {ConfigValue::senderList, "sender list", "the senders whose faxes are screened out",
     &Config::senderListPath},
    {ConfigValue::activityLog, "activity log", "the log of what became of each fax",
     &Config::logPath},
    {ConfigValue::forwardTo, "forward to", "the number forwarded faxes are sent to",
     &Config::forwardNumber},
    {ConfigValue::unused7, "not used", "read and not used", nullptr},
    {ConfigValue::faxFolder, "fax folder", "the fax program's folder, home of the queue",
     &Config::faxDirectory},
    {ConfigValue::holdTime, "hold time",
     "HH:MM:SS: held faxes wait from midnight until then, compared as text", &Config::holdUntil},
    {ConfigValue::holdMode, "hold mode", "Y (in either case) holds new faxes until the hold time",
     &Config::holdMode},
}};

constexpr int positionOf(ConfigValue value) {
    return static_cast<int>(value);
}

constexpr const ConfigValueRule& ruleOf(ConfigValue value) {
    return configValues[static_cast<std::size_t>(positionOf(value) - 1)];
}

// Opens TOLVANE.CFG in the current folder, reads its first ten values and
// closes it again; a failure to open or read goes to the caller.
Config loadConfig(FieldReader& configFile);

// ---- The hold mode (value 10)

// A single Y, in either case, holds new faxes until the hold time; anything
// else forwards them at once, and N (in either case) is how a station
// writes that.
inline constexpr char holdModeYes = 'Y';
inline constexpr char holdModeNo = 'N';

bool holdModeHolds(std::string_view mode);
bool holdModeIsNo(std::string_view mode);
bool holdsNewFaxes(const Config& config);

// ---- The sender list

// Only this many entries are ever read, and an entry "EOF" ends the list
// before them.
inline constexpr int senderListMaxEntries = 500;
inline constexpr std::string_view senderListEnd = "EOF";

// The sender list read entry by entry as the screening reads it. A failure
// of the reader (a list that ends without its EOF runs past the end) goes
// to the caller, with the entries read so far still counted.
class SenderListScan {
  public:
    explicit SenderListScan(FieldReader& list) : list_(list) {}

    // The next entry, looked at where it lies in the reader's block (good
    // until the next read); nullopt once the list has ended, at its EOF or
    // after its last entry within reach. "EOF" itself is never an entry.
    std::optional<std::string_view> next();

    int entries() const { return entries_; }
    bool endedAtEof() const { return endedAtEof_; }
    // Whether the scan stopped at the reach with no EOF among the entries.
    bool stoppedAtReach() const { return !endedAtEof_ && entries_ == senderListMaxEntries; }

  private:
    FieldReader& list_;
    int entries_ = 0;
    bool endedAtEof_ = false;
};

// ---- The fax record

// The record is one CR LF ended line of three fields:
//   BGFAX,1,RX 01-02-2000 13:05:09 PORT 1   FAX0001.FAX  JUNKFAX
// The third, the record text, holds 32 characters of call data, the fax
// name at characters 33 to 43 and the sender's identifier at 46 to 57.
inline constexpr int recordFieldCount = 3;
inline constexpr std::size_t faxNameStart = 33;
inline constexpr std::size_t faxNameWidth = 11;
inline constexpr std::size_t senderIdStart = 46;
inline constexpr std::size_t senderIdWidth = 12;

// A byte the sender's identifier can hold in the record: printable ASCII,
// neither a comma nor a double quote (either would break the record's
// fields).
constexpr bool isSenderIdByte(char c) {
    return c >= 0x20 && c <= 0x7E && c != ',' && c != '"';
}

struct FaxRecord {
    std::string faxName;  // characters 33 to 43 of the record text
    std::string senderId; // characters 46 to 57
};

// The cuts out of a record text: at most the width of each, fewer where the
// text ends sooner; nothing is trimmed.
FaxRecord cutFaxRecord(std::string_view recordText);

// The record line of a received fax, as the fax program writes it: the name
// and the identifier each padded with blanks to its width, or cut to it.
std::string faxRecordLine(std::string_view faxName, std::string_view senderId,
                          const host::DateTime& received);

// The identifier the run reads back from a record line written with
// `senderId`: cut to its width, and blanks at the end of the cut gone with
// the line's end. What a sender list entry has to be to screen it.
std::string senderIdAsRead(std::string_view senderId);

// Whether the bytes begin as the fax program's record of a received fax
// does ("BGFAX,", a second field, then "RX ").
bool hasFaxRecordLayout(std::string_view bytes);

} // namespace tolvane::input
