// tolvane-check: a look at a station before it goes live. It reads the
// station as tolvane does (the same field reader, path rules and machine),
// changes nothing, and says what each configuration value resolves to and
// what would make a run fail.
#pragma once

#include "host/machine.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::check {

struct Finding {
    bool fails; // a run would fail (or never do its work); else a warning
    std::string text;
};

struct Report {
    std::vector<std::string> values; // one line per configuration value
    std::vector<Finding> findings;
    bool runWouldWork() const;
};

// What the receive hook's settings (tolvane-check -c FILE) tell the check:
// the station and the environment the hook gives tolvane, and the file of
// the send bridge's settings that environment names, as read.
struct HookSettings {
    std::string file;    // where they were read (host path)
    std::string station; // STATION: the start-up folder (host path)
    // Every entry but the hook's own, in the order of the file.
    std::vector<std::pair<std::string, std::string>> environment;
    std::string bridgeSettings;            // BGFAX_HYLAFAX; empty when not set
    std::optional<std::string> bridgeText; // its text; nullopt when it cannot be read
    std::string bridgeError;               // why it cannot be read
    // How the hook screens by the caller's number, as the report says it
    // (empty: not told), and what in its settings for that is amiss.
    std::string callerScreening;
    std::vector<std::string> callerWarnings;
};

// The hook's settings as the hook reads them, and the bridge's settings
// file they name (read, never written); nullopt, and why in `error`, when
// the file cannot be read or holds a line that is not NAME=VALUE.
std::optional<HookSettings> readHookSettings(const std::string& file, std::string& error);

// What the hook does before it makes the machine: each environment entry
// set in the process's environment, and STATION entered. false, and why in
// `error`, when the folder cannot be entered.
bool enterHookStation(const HookSettings& hook, std::string& error);

// Looks at the station whose start-up folder is the current directory. The
// current directory is the same again afterwards. With the hook's settings
// it also names the BGFAX a script would run and the interpreter, and looks
// at what a HylaFAX station needs of them.
Report checkStation(host::Machine& machine, const HookSettings* hook = nullptr);

// Where the mail of the user the check runs as goes: cron mails what a
// dispatch says on standard error to MAILTO when it is set, else to the
// user, whose mail the mail system delivers only with a home folder to go
// with it (a fax user such as uucp has none on Debian).
struct MailFacts {
    std::string user; // LOGNAME, else USER; empty when neither is set
    std::string home; // HOME; empty when it is not set
    bool homeIsFolder = false;
    std::string mailto; // MAILTO; empty when it is not set
};

// The facts of this process: its environment (with the hook's entries, once
// set) and whether HOME is a folder.
MailFacts mailFactsOfThisProcess();

// A warning when that mail would not be delivered: no MAILTO, and no home
// folder.
std::optional<Finding> mailWarning(const MailFacts& facts);

// The report as the program prints it: the values, one line per finding
// ("problem: ..." or "warning: ..."), and a last line with the verdict.
std::string formatReport(const Report& report);

} // namespace tolvane::check
