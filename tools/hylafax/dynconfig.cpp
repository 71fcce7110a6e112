#include "hylafax/dynconfig.h"

#include "failure/failure.h"
#include "host/dos_path.h"
#include "host/host_process.h"
#include "host/open_file_table.h"
#include "host/posix_machine.h"
#include "hylafax/caller.h"
#include "hylafax/hook_log.h"
#include "input/fax_record.h"
#include "input/field_reader.h"
#include "input/station.h"

#include <optional>

namespace tolvane::hylafax {

namespace {

namespace dospath = host::dospath;
namespace process = host::process;

// Whether the number is in the sender list of the station in the current
// folder, read as the screening reads it; a failure of the reader goes to
// the caller.
bool listedAtStation(host::Machine& machine, std::string_view number) {
    host::OpenFileTable files;
    input::FieldReader configFile(machine, files, input::configRole);
    const input::Config config = input::loadConfig(configFile);
    input::FieldReader list(machine, files, input::senderListRole);
    list.openPlain(config.senderListPath);
    const bool listed = input::isListed(list, number);
    list.close();
    return listed;
}

} // namespace

CallAnswer screenCall(const std::vector<std::string>& arguments) {
    // Until the settings name the LOG, the lines reach standard error and
    // the system log only.
    HookLog log(refusalProgramName);
    // faxgetty starts it in its spool folder and means it to run as itself,
    // the fax user who owns that folder; the shell between (sh -c, which
    // gives up faxgetty's effective user) may leave it the superuser. It
    // takes the fax user back before it reads or writes anything, so that
    // the LOG it may be the first to write stays the receive hook's too.
    const std::string spool = process::currentFolder();
    const bool ownUser = process::becomeOwnerOf(spool);
    const std::string userError = ownUser ? "" : process::lastErrorText();
    const HookCommandLine line = splitSettingsOption(arguments);
    if (line.rest.empty()) {
        log.fail("usage: " + std::string(refusalProgramName) +
                 " [-c SETTINGS] device [callid ...]; the call is let in");
        return {false, 1};
    }
    // The device is faxgetty's own; the CallID values come from the phone
    // line and are only ever said printable.
    const std::string device = dospath::printable(line.rest[0]);
    const std::vector<std::string> callIds(line.rest.begin() + 1, line.rest.end());
    const HookSettings found = readHookSettings(line.settingsPath);
    if (!found.settings) {
        log.fail(found.error + "; the call on " + device + " is let in");
        return {false, 1};
    }
    const Settings& settings = *found.settings;
    log.to(settings.valueOr(logKey, ""));
    if (!ownUser)
        log.fail("cannot become the owner of the spool folder " + spool + " (" + userError +
                 "); the call on " + device + " is screened as the superuser");

    // A station that screens by the TSI alone refuses no caller either.
    if (!screensCallerNumber(settings)) {
        log.say("call on " + device + " let in: " + screenCallerNumberKey + "=no");
        return {false, 0};
    }
    // The number as the receive hook takes it: the CallID value that the
    // settings name, used only as it came and only when a fax record can
    // carry it.
    const CallerNumber caller = callerNumber(settings, callIds);
    if (!caller.number) {
        log.say("call on " + device + " let in: " + caller.whyNot);
        return {false, 0};
    }
    const std::string& number = *caller.number;
    const auto letIn = [&](const std::string& reason) {
        log.fail(
            dospath::printable("call from \"" + number + "\" on " + device + " let in: " + reason));
        return CallAnswer{false, 1};
    };

    // The station is read as TOLVANE reads it: in its start-up folder, with
    // the environment the hook gives it (DOSDRIVES). Nothing is started
    // from here, so every entry may go into the environment.
    for (const auto& [name, value] : settings.entries)
        process::setEnvironment(name, value);
    const std::string station = settings.valueOr(stationKey, "");
    if (station.empty() || !process::enterFolder(station))
        return letIn("cannot enter the station folder \"" + station + "\"");
    std::string machineError;
    const auto machine = host::PosixMachine::create(machineError);
    if (!machine) return letIn(machineError);
    bool listed = false;
    try {
        listed = listedAtStation(*machine, number);
    } catch (const failure::Failure& failed) {
        return letIn(failure::describe(failed.kind, failed.detail));
    }
    if (!listed) return {false, 0};
    log.say(refusedText(number, device));
    return {true, 0};
}

} // namespace tolvane::hylafax
