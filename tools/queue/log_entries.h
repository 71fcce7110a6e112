// The activity log as tolvane-queue reads it: the lines that tell what
// became of each fax, and what the log's last word on each still is. Pure
// functions over text; reading the log from the station is the caller's.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::queue {

enum class LogEvent {
    held,       // FAX NAME HELD UNTIL HOLDTIME
    sent,       // FAX NAME.REC SENT TO NUMBER AT HH:MM:SS On MM-DD-YYYY
    keptAsMark, // FAX NAME.REC FAILED, KEPT AS MARK, ERRORLEVEL n AT HH:MM:SS On MM-DD-YYYY
    received,   // Fax file NAME received at HH:MM:SS on MM-DD-YYYY from SENDER ...
};

// How a received line ends: " was forwarded ", " was not forwarded" (a
// listed sender), or " was NOT forwarded, sending failed with ERRORLEVEL n".
enum class Received { forwarded, screenedOut, notSent };

// One line of the log that says something of a fax. Names and the sender
// are as the log has them, the blanks at their end dropped.
struct LogEntry {
    LogEvent event = LogEvent::held;
    std::size_t line = 0;  // counted from 1
    std::string name;      // the fax file (held, received) or the queued file (sent, kept)
    std::string mark;      // keptAsMark: the mark the fax was kept as
    std::string holdUntil; // held
    std::string time;      // sent, keptAsMark, received: HH:MM:SS
    std::string date;      // MM-DD-YYYY
    int errorLevel = -1;   // keptAsMark, received notSent
    Received received = Received::forwarded;
    std::string sender; // received

    bool operator==(const LogEntry&) const = default;
};

// What one line says, or nullopt for a line of no such form (a failure's
// message, a line cut short). The line without its line end.
std::optional<LogEntry> parseLogLine(std::string_view line, std::size_t number);

// Every line of the text that says something of a fax, in order. Lines end
// in CR LF (an LF alone ends one too); a last line without its end is read
// as it stands; NULs at the start of a line (a power cut's) are passed over.
std::vector<LogEntry> parseLog(std::string_view text);

// The queued file a fax of this name is held as: NAME.REC, in capitals.
std::string queueNameOf(std::string_view faxName);

// The log's last word on each fax, keyed by names in capitals.
struct LogView {
    // By queued file: the HELD line of the fax queued under that name, as
    // long as no later line says it was sent or kept as a mark.
    std::map<std::string, LogEntry> held;
    // By mark: the latest line that kept a fax as that mark.
    std::map<std::string, LogEntry> kept;
    // By queued file: the latest line that says a fax of that name was sent.
    std::map<std::string, LogEntry> sent;
    // By fax file: a fax forwarded at once whose sending failed, as long as
    // the log says nothing later of that fax file or of its queued file
    // (held, sent, kept, received again). Each later word is in `since`.
    std::map<std::string, LogEntry> notSent;
    // By fax file: the not-sent line that a later line overtook, and that
    // later line.
    struct Overtaken {
        LogEntry notSent;
        LogEntry by;
    };
    std::map<std::string, Overtaken> since;
    // By line: for each line with a clock, the clock of the line with a
    // clock before it (clockKey), where there is one.
    std::map<std::size_t, std::string> clockBefore;
};

// A line's date and time as one text that sorts as they follow each
// other: "YYYYMMDDHHMMSS" from "MM-DD-YYYY" and "HH:MM:SS".
std::string clockKey(std::string_view date, std::string_view time);

LogView viewOf(const std::vector<LogEntry>& entries);

} // namespace tolvane::queue
