// The send bridge's settings and its LOG, in one place for the bridge that
// writes them and for tolvane-queue, which reads the server's reason for a
// failed sending back from the LOG.
//
// A line of the LOG: "MM-DD-YYYY HH:MM:SS WHERE bgfax-hylafax: TEXT", the
// local date and time, where the file to send lies (its folder as a full
// DOS path, and on the host in parentheses: "C:\FAX (/srv/fax/FAX)"), and
// the text the bridge put on the screen or on standard error. For a
// sending, TEXT is "FILE to NUMBER: " and what became of it: "queued as
// job N on SERVER", "sent (job N)", "failed with CODE (job N: REASON)",
// or another failure ("not accepted: ...", "file not found", ...). Two
// more are the bridge's memory of what it delivered: "job N tagged TAG"
// (in the LOG only, once the job is queued: the job tag that sendfax gave
// it) and "already sent as job N at HH:MM:SS" (a second sending of a fax
// that went, answered without sending it again). Lines written before
// WHERE was logged have nothing between the time and "bgfax-hylafax:" and
// are read all the same.
#pragma once

#include "host/machine.h"
#include "hylafax/settings.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::hylafax {

// The environment entry that names the settings file; without it the
// bridge reads defaultSendSettings when that exists.
inline constexpr const char* sendSettingsVariable = "BGFAX_HYLAFAX";
inline constexpr const char* defaultSendSettings = "/etc/tolvane/bgfax-hylafax.conf";

// The bridge's settings as it finds them: the file `named` (the value of
// BGFAX_HYLAFAX) or, when that is empty or not set, `fallback` when it
// exists. `settings` is nullopt when the file named cannot be read or holds
// a line that is not NAME=VALUE (`error` says why, with the file's name);
// without a named file and without the fallback they are empty (the local
// server, no LOG) and `path` is empty.
struct SendSettings {
    std::string path;
    std::optional<Settings> settings;
    std::string error;
};
SendSettings findSendSettings(const std::optional<std::string>& named,
                              const std::string& fallback = defaultSendSettings);

// The LOG of the settings above, read for tolvane-queue. `path` is empty
// when the bridge keeps no LOG (or no settings are set up), `text` nullopt
// when it cannot be read; `note` then says why no reasons can be given
// (the settings or the LOG cannot be read, the settings set no LOG), and
// is empty for a station without a bridge's settings.
struct SendLog {
    std::string path;
    std::optional<std::string> text;
    std::string note;
};
SendLog readSendLog(const std::optional<std::string>& named,
                    const std::string& fallback = defaultSendSettings);

// What the bridge says of a sending: "FILE to NUMBER", and the texts that
// follow it.
std::string sendingText(std::string_view file, std::string_view number);
std::string queuedText(std::string_view id, std::string_view server);
std::string sentText(std::string_view id);
std::string taggedText(std::string_view id, std::string_view tag);
// Also the stand-in fax line's words for a fax it had delivered.
std::string alreadySentText(std::string_view job, std::string_view time);
// "failed with CODE (DETAIL)"; for a job the server ended, DETAIL is
// jobText(id, its reason).
std::string failedText(int code, std::string_view detail);
std::string jobText(std::string_view id, std::string_view reason);

// Where the file to send lies: its folder as a full DOS path, and on the
// host (empty when the machine cannot tell).
struct Place {
    std::string folder;
    std::string hostFolder;
};

// One line of the LOG, with its line end.
std::string logLine(const host::DateTime& now, const Place& place, std::string_view text);

// A line of the LOG about a sending, read back.
struct LoggedSending {
    std::string date; // MM-DD-YYYY
    std::string time; // HH:MM:SS
    Place place;      // empty in a line written before the bridge logged it
    std::string file; // as the bridge was given it
    std::string number;
    // tagged: the job's tag is in `reason`. sent also stands for "already
    // sent as job N", with `again` set.
    enum class Says { queued, tagged, sent, failed } says = Says::failed;
    bool again = false;
    // failed: the reason ("No carrier detected", "not accepted: ...") and
    // the job the server ended, when it names one.
    std::string reason;
    std::string job;
};

// nullopt for a line of no such form (the usage line, a line cut short).
// The line without its line end.
std::optional<LoggedSending> parseLogLine(std::string_view line);

// Each line of a text, without its line end (LF or CR LF), until `visit`
// returns false.
template <typename Visit> void eachLine(std::string_view text, Visit visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!visit(line)) return;
        start = end + 1;
    }
}

// ---- What a fax line remembers of the faxes it delivered ----
// A second sending of the same fax within a day is answered from that
// memory, without sending it again. The send bridge keeps it in its LOG and
// in the job tags on the server; the stand-in fax line in its home folder.

// The same fax: its folder (a full path: the host's where the machine
// tells one, else the DOS one), its file name (in capitals), the number it
// goes to, and its bytes. The key is their 64-bit FNV-1a hash (each of the
// first three ended by a NUL byte), as 16 lowercase hexadecimal digits.
std::string faxKey(std::string_view folder, std::string_view name, std::string_view number,
                   std::string_view bytes);

// The clock of "MM-DD-YYYY" and "HH:MM:SS"; nullopt for any other text.
std::optional<host::DateTime> clockOf(std::string_view date, std::string_view time);
// Whether two readings of the clock lie less than 24 hours apart, the one
// before or after the other (a clock put back, at the end of summer time,
// does not make a fax of an hour ago new).
bool withinADay(const host::DateTime& one, const host::DateTime& other);

// The bridge's job tag: "TOLVANE-KEY-YYYYMMDDHHMMSS", the fax's key and the
// local time the job was queued; and read back (nullopt for a tag that is
// not one of these, such as one of another program's).
std::string jobTag(std::string_view key, const host::DateTime& queued);
struct JobTag {
    std::string key;
    host::DateTime queued;
};
std::optional<JobTag> parseJobTag(std::string_view tag);

// A delivery the LOG remembers: the job, and the clock of its "sent" line.
struct Delivery {
    std::string job;
    std::string date;
    std::string time;
};
// The latest "sent (job N)" line within a day of `now` of a job that was
// tagged with the fax's key, for this file (its name, letter case not
// mattering) and number from this folder; nullopt when there is none.
std::optional<Delivery> deliveryInLog(std::string_view log, const Place& place,
                                      std::string_view file, std::string_view number,
                                      std::string_view key, const host::DateTime& now);

} // namespace tolvane::hylafax
