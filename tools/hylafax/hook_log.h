// The receive side's settings and its LOG, in one place for the programs
// that faxgetty runs (the receive hook after a call, the refusal program
// before one) and for tolvane-report, which counts the refused calls back
// from the LOG.
//
// A line of the LOG: "MM-DD-YYYY HH:MM:SS PROGRAM: TEXT", the local date
// and time, the program's name and what it says. The same TEXT goes to the
// system log under the program's name. A refused call is said as
//   call from "NUMBER" refused on DEVICE: the number is in the sender list
#pragma once

#include "host/host_process.h"
#include "host/machine.h"
#include "hylafax/hook_keys.h"
#include "hylafax/settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::hylafax {

// The environment entry that names the settings file when no -c is given.
inline constexpr const char* receiveSettingsVariable = "TOLVANE_HYLAFAX_RCVD";
// Where a station usually keeps them; tolvane-report looks there when the
// environment names none.
inline constexpr const char* defaultReceiveSettings = "/etc/tolvane/hylafax-rcvd.conf";

inline constexpr const char* receiveHookName = "tolvane-hylafax-rcvd";
inline constexpr const char* refusalProgramName = "tolvane-hylafax-dynconfig";

// A command line of such a program: the settings file named by -c FILE,
// --config FILE or --config=FILE in front, and the arguments after them.
struct HookCommandLine {
    std::string settingsPath; // empty when none is given
    std::vector<std::string> rest;
};
HookCommandLine splitSettingsOption(const std::vector<std::string>& arguments);

// The settings file `given` (or, when that is empty, the one the
// environment names) read. `settings` is nullopt when there is none or it
// cannot be read or holds a line that is not NAME=VALUE; `error` then says
// why.
struct HookSettings {
    std::string path;
    std::optional<Settings> settings;
    std::string error;
};
HookSettings readHookSettings(const std::string& given);

// One line of the LOG, with its line end.
std::string hookLogLine(const host::DateTime& now, std::string_view program, std::string_view text);

// What a program says: a line to standard error, to the LOG (once it is
// known) and to the system log under the program's name; failures that
// end its work go to the system log as errors.
class HookLog {
  public:
    explicit HookLog(const char* program) : program_(program) {}
    void to(std::string path) { path_ = std::move(path); }
    void say(const std::string& text,
             host::process::LogLevel level = host::process::LogLevel::info) const;
    void fail(const std::string& text) const { say(text, host::process::LogLevel::error); }

  private:
    const char* program_;
    std::string path_;
};

// What the refusal program says of a call it refused. The number holds no
// double quote (the caller's number is checked before it is used).
std::string refusedText(std::string_view number, std::string_view device);

// A refusal read back from a line of the LOG (without its line end);
// nullopt for any other line.
struct LoggedRefusal {
    std::string date; // MM-DD-YYYY
    std::string time; // HH:MM:SS
    std::string number;
};
std::optional<LoggedRefusal> parseRefusal(std::string_view line);

// What the receive hook says of a fax it handed to the station, once
// TOLVANE has ended: HylaFAX's name of it, the sender's identifier as the
// record has it (no double quote), the fax's name in the fax folder,
// TOLVANE's exit code (none: it did not run), the verdict faxrcvd gets
// and what made it so, when the hook knows (the screening's note):
//   recvq/fax000000001.tif from "+1 555 0199" as FAX0001.TIF: TOLVANE ended with 3, held
std::string handedOverText(std::string_view qfile, std::string_view sender,
                           std::string_view faxName, const std::optional<int>& status,
                           std::string_view verdict, std::string_view note = {});

// Such a line of the hook read back from the LOG (without its line end);
// nullopt for any other line. A held fax's sender is known from it, as the
// activity log's HELD line names none.
struct LoggedHandOver {
    std::string date; // MM-DD-YYYY
    std::string sender;
    std::string faxName;
    std::string verdict;
};
std::optional<LoggedHandOver> parseHandOver(std::string_view line);
// The hook's lines of the faxes it handed over and the station held, in the
// order of the LOG's text (its lines ended by LF).
std::vector<LoggedHandOver> heldHandOvers(std::string_view hookLog);

// The LOG that the receive settings name, for tolvane-report: the file
// the environment names, else the usual one when it exists. `path` is
// empty when there are no settings or they name no LOG; `text` is nullopt
// when the LOG cannot be read, and `note` then says why.
struct HookLogText {
    std::string path;
    std::optional<std::string> text;
    std::string note;
};
HookLogText readHookLog();

} // namespace tolvane::hylafax
