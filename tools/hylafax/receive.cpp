#include "hylafax/receive.h"

#include "failure/failure.h"
#include "host/clock_text.h"
#include "host/dos_path.h"
#include "host/full_path.h"
#include "host/host_process.h"
#include "host/open_file_table.h"
#include "host/posix_machine.h"
#include "host/whole_file.h"
#include "hylafax/caller.h"
#include "hylafax/hook_keys.h"
#include "hylafax/hook_log.h"
#include "hylafax/settings.h"
#include "hylafax/tiff_facts.h"
#include "input/field_reader.h"
#include "input/station.h"

#include <cstdio>
#include <functional>
#include <optional>

namespace tolvane::hylafax {

namespace dospath = host::dospath;
namespace process = host::process;

namespace {

// What faxrcvd finds in its environment about the fax.
constexpr const char* resultVariable = "TOLVANE_RESULT";
constexpr const char* faxVariable = "TOLVANE_FAX";
constexpr const char* senderVariable = "TOLVANE_SENDER";
constexpr const char* callerVariable = "TOLVANE_CALLER";

struct Call {
    std::string settingsPath;
    std::vector<std::string> hylafax; // qfile devid commid error-msg [callid ...]
};

std::optional<Call> parseCall(const std::vector<std::string>& arguments) {
    HookCommandLine line = splitSettingsOption(arguments);
    if (line.rest.size() < 4) return std::nullopt;
    return Call{std::move(line.settingsPath), std::move(line.rest)};
}

// The number in HylaFAX's name for the file (recvq/fax000000123.tif -> 123).
unsigned sequenceOf(const std::string& qfile) {
    unsigned number = 0;
    for (char c : qfile.substr(qfile.find_last_of('/') + 1))
        if (c >= '0' && c <= '9') number = (number * 10 + static_cast<unsigned>(c - '0')) % 10000;
    return number;
}

bool exists(host::Machine& machine, const std::string& full) {
    host::FileSearch found;
    return machine.findFirst(full, found) == host::DosError::none;
}

// A name for the fax in the fax folder that no file there uses, as base
// name with any extension: FAX0001.TIF to FAX9999.TIF, 11 characters, so
// that it fits the record, and its .REC and .BAD are free too.
static_assert(std::string_view("FAX9999.TIF").size() <= input::faxNameWidth);
std::optional<std::string> freshFaxName(host::Machine& machine, const std::string& folder,
                                        unsigned start) {
    for (unsigned n = 0; n < 9999; ++n) {
        char base[16];
        std::snprintf(base, sizeof base, "FAX%04u", (start + n) % 9999 + 1);
        if (!exists(machine, dospath::join(folder, std::string(base) + ".*")))
            return std::string(base) + ".TIF";
    }
    return std::nullopt;
}

// A file written under a temporary name beside it, with the access rights
// of `original` (the fax it comes from), put on the disk, renamed into
// place, and its folder put on the disk: nobody ever sees half of it, and
// once it is there a power cut takes none of it away. Empty when it is
// there, else why not (nothing of it is left behind then).
std::string writeWhole(host::Machine& machine, const std::string& full, const std::string& bytes,
                       const std::string& original) {
    const std::string_view name = dospath::lastComponent(full);
    std::string base(name.substr(0, name.find('.')));
    const std::string extension = name.ends_with(".TMP") ? ".$$$" : ".TMP";
    const std::string folder(dospath::directoryOf(full));
    const std::string temporary = dospath::join(folder, base + extension);
    const auto failed = [&](const std::string& what, const std::string& gone) {
        const std::string why = what + " (" + machine.errorText() + ")";
        machine.remove(gone);
        return why;
    };
    if (!host::writeWholeFile(machine, temporary, bytes, original))
        return failed("cannot write " + temporary, temporary);
    if (machine.sync(temporary) != host::DosError::none)
        return failed(temporary + " did not reach the disk", temporary);
    if (machine.rename(temporary, full) != host::DosError::none)
        return failed("cannot rename " + temporary + " to " + full, temporary);
    if (machine.sync(folder) != host::DosError::none)
        return failed("the folder " + folder + " did not reach the disk", full);
    return {};
}

std::optional<Station> readStation(host::Machine& machine, const HookLog& log) {
    host::OpenFileTable files;
    input::FieldReader reader(machine, files, input::configRole);
    input::Config config;
    try {
        config = input::loadConfig(reader);
    } catch (const failure::Failure& failed) {
        // The whole failure, as tolvane's own line gives it: what it was
        // doing, the path (DOS and host) and the system's reason.
        log.fail(dospath::printable("cannot read " + std::string(input::configFileName) + ": " +
                                    failure::describe(failed.kind, failed.detail)));
        return std::nullopt;
    }
    const std::optional<std::string> folder =
        config.faxDirectory.empty() ? std::nullopt : host::fullPath(machine, config.faxDirectory);
    const std::optional<std::string> record = host::fullPath(machine, config.recordPath);
    if (!folder || !record || dospath::lastComponent(*record).empty() ||
        dospath::hasWildcard(*record)) {
        log.fail("the fax folder or the record path of " + std::string(input::configFileName) +
                 " is no usable path");
        return std::nullopt;
    }
    return Station{*folder, *record, input::holdsNewFaxes(config), config.senderListPath};
}

// TOLVANE's exit code; none when it could not be started. What it wrote
// on standard error is said line by line, once it has ended.
std::optional<int> runTolvane(host::Machine& machine, const std::string& tolvane,
                              const std::function<void(const std::string&)>& say,
                              const CatchErrors& catchErrors) {
    // A bare name is looked for as the interpreter would: here, then along PATH.
    std::string program = tolvane;
    if (program.find('/') == std::string::npos)
        program = machine.findProgram(program).value_or(program);
    int status = 0;
    host::DosError refused = host::DosError::none;
    const auto start = [&] { refused = machine.execute(program, {}, status); };
    std::string errors;
    if (catchErrors)
        errors = catchErrors(start);
    else
        start();
    std::size_t at = 0;
    while (at < errors.size()) {
        std::size_t end = errors.find('\n', at);
        if (end == std::string::npos) end = errors.size();
        std::string line = errors.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) say("TOLVANE said: " + dospath::printable(line));
    }
    if (refused != host::DosError::none) {
        say("cannot start " + tolvane + " (" + machine.errorText() + ")");
        return std::nullopt;
    }
    return status;
}

// The sender's identifier the record names, and which of the call's
// identities the sender list holds, for the hook's line (empty when the
// list was not looked at).
struct Screening {
    std::string sender;
    std::string listed;
};

// TOLVANE screens a fax out by the identifier its record names: the TSI,
// or the caller's number when the list holds that and not the TSI. Both
// are looked for as TOLVANE will look: the TSI as the record gives it
// back, in the list read by the same reader, within its reach. A list that
// cannot be read leaves the TSI (TOLVANE says what is wrong with it).
Screening screeningOf(host::Machine& machine, const Station& place, const ReceivedFax& fax,
                      const std::function<void(const std::string&)>& say) {
    if (place.senderListPath.empty()) return {fax.sender, {}};
    const std::string tsi = input::senderIdAsRead(fax.sender);
    bool tsiListed = false;
    bool numberListed = false;
    try {
        host::OpenFileTable files;
        input::FieldReader list(machine, files, input::senderListRole);
        list.openPlain(place.senderListPath);
        input::SenderListScan scan(list);
        while (const std::optional<std::string_view> entry = scan.next()) {
            if (*entry == tsi) {
                tsiListed = true;
                break;
            }
            if (fax.callerNumber && *entry == *fax.callerNumber) numberListed = true;
        }
        list.close();
    } catch (const failure::Failure& failed) {
        say(dospath::printable("the record names the TSI: cannot read the sender list: " +
                               failure::describe(failed.kind, failed.detail)));
        return {fax.sender, {}};
    }
    const std::string number = fax.callerNumber ? " \"" + *fax.callerNumber + "\"" : "";
    if (tsiListed) return {fax.sender, "the TSI is in the sender list"};
    if (numberListed)
        return {*fax.callerNumber, "the caller number" + number +
                                       " is in the sender list and the TSI is not: the record "
                                       "names the caller number"};
    if (fax.callerNumber)
        return {fax.sender,
                "neither the TSI nor the caller number" + number + " is in the sender list"};
    return {fax.sender, "the TSI is not in the sender list"};
}

} // namespace

std::string_view verdictOf(const std::optional<int>& status, bool holdsNewFaxes) {
    if (!status) return "failed";
    switch (*status) {
    case 0:
        return "broken-off";
    case 2:
        return "screened";
    case 3:
        return holdsNewFaxes ? "held" : "forwarded";
    case 4:
        return holdsNewFaxes ? "held" : "not-forwarded";
    default:
        return "failed";
    }
}

process::LogLevel verdictLevel(std::string_view verdict) {
    if (verdict == "failed") return process::LogLevel::error;
    if (verdict == "not-forwarded" || verdict == "broken-off") return process::LogLevel::warning;
    return process::LogLevel::info;
}

HandedOver handOver(host::Machine& machine, const Station& place, const ReceivedFax& fax,
                    const std::string& tolvane, const Say& say, const CatchErrors& catchErrors) {
    const std::function<void(const std::string&)> info = [&say](const std::string& line) {
        say(line, process::LogLevel::info);
    };
    const auto refuse = [&](const std::string& why) {
        info(fax.qfile + ": not handed to the station, " + why);
        return HandedOver{};
    };
    const std::string lock = dospath::join(place.faxFolder, hookLockName);
    if (machine.lockFile(lock) != host::DosError::none) return refuse("cannot lock " + lock);
    if (exists(machine, place.recordPath)) {
        // The record of an earlier fax is still waiting: TOLVANE takes that
        // one first, so that this one does not overwrite it.
        info("an earlier fax record is still waiting; TOLVANE runs for it first");
        runTolvane(machine, tolvane, info, catchErrors);
        if (exists(machine, place.recordPath))
            return refuse("the earlier record " + place.recordPath + " is still there");
    }
    const std::optional<std::string> faxName =
        freshFaxName(machine, place.faxFolder, sequenceOf(fax.qfile));
    if (!faxName) return refuse("no free fax name in " + place.faxFolder);
    const std::string faxPath = dospath::join(place.faxFolder, *faxName);
    const Screening screening = screeningOf(machine, place, fax, [&say](const std::string& line) {
        say(line, process::LogLevel::warning);
    });
    // The fax and then its record, each on the disk with its folder before
    // the next step: TOLVANE deletes the record once it has the fax, and
    // HylaFAX may drop its own copy once the hook has ended well.
    if (const std::string why = writeWhole(machine, faxPath, fax.bytes, fax.tiffPath); !why.empty())
        return refuse("cannot copy it into " + place.faxFolder + ": " + why);
    if (const std::string why = writeWhole(
            machine, place.recordPath,
            input::faxRecordLine(*faxName, screening.sender, machine.now()), fax.tiffPath);
        !why.empty()) {
        machine.remove(faxPath);
        return refuse("cannot write the record " + place.recordPath + ": " + why);
    }
    const std::optional<int> status = runTolvane(machine, tolvane, info, catchErrors);
    const std::string_view verdict = verdictOf(status, place.holdsNewFaxes);
    say(handedOverText(fax.qfile, fax.sender, *faxName, status, verdict, screening.listed),
        verdictLevel(verdict));
    return HandedOver{true, *faxName, status, screening.sender};
}

namespace {

// What faxrcvd is told of the fax: the verdict, the fax's name in the fax
// folder, the sender's identifier as the record has it and the caller's
// number when the call gave one fit for a record (each empty when there
// is none). They go into its environment as data only.
struct Verdict {
    std::string_view result = "failed";
    std::string faxName;
    std::string sender;
    std::string caller;
};

// HylaFAX's own faxrcvd, in the spool folder with the hook's arguments, so
// that its mail still goes out; for a fax screened out only when
// FAXRCVD_SCREENED says yes.
void chain(const Settings& settings, const Call& call, const std::string& spool, const HookLog& log,
           const Verdict& verdict) {
    const std::optional<std::string> faxrcvd = settings.value(chainKey);
    if (!faxrcvd || faxrcvd->empty()) return;
    if (verdict.result == "screened" && settings.valueOr(chainScreenedKey, "no") != "yes") {
        log.say(*faxrcvd + " not run: the fax was screened out (" + chainScreenedKey + "=no)");
        return;
    }
    if (!process::enterFolder(spool)) {
        log.fail("cannot enter the spool folder " + spool + ": " + process::lastErrorText());
        return;
    }
    process::setEnvironment(resultVariable, std::string(verdict.result));
    process::setEnvironment(faxVariable, verdict.faxName);
    process::setEnvironment(senderVariable, verdict.sender);
    process::setEnvironment(callerVariable, verdict.caller);
    const process::Finished finished = process::run(*faxrcvd, call.hylafax, false);
    if (!finished.started)
        log.fail("cannot start " + *faxrcvd + ": " + process::lastErrorText());
    else if (finished.status != 0)
        log.fail(*faxrcvd + " ended with " + std::to_string(finished.status));
}

} // namespace

int runReceiveHook(const std::vector<std::string>& arguments, const std::string& self) {
    // Until the settings name the LOG, the hook's lines reach only standard
    // error, which faxgetty sends to /dev/null, and the system log.
    HookLog log(receiveHookName);
    const std::optional<Call> parsed = parseCall(arguments);
    if (!parsed) {
        log.fail("usage: tolvane-hylafax-rcvd [-c SETTINGS] qfile devid commid error-msg "
                 "[callid ...]");
        return 1;
    }
    const Call& call = *parsed;
    const HookSettings found = readHookSettings(call.settingsPath);
    if (!found.settings) {
        log.fail(found.error);
        return 1;
    }
    const std::optional<Settings>& settings = found.settings;
    log.to(settings->valueOr(logKey, ""));

    const std::string spool = process::currentFolder();
    const std::string& qfile = call.hylafax[0];
    const std::string& errorMessage = call.hylafax[3];
    const std::string tiffPath =
        !qfile.empty() && qfile.front() == '/' ? qfile : spool + '/' + qfile;
    // Until TOLVANE has given its verdict, the fax has failed: it stays in
    // HylaFAX's recvq and faxrcvd mails it as ever.
    Verdict verdict;

    if (!errorMessage.empty()) {
        log.say(qfile + ": not handed to the station, the receive failed: " + errorMessage);
        chain(*settings, call, spool, log, verdict);
        return 0;
    }
    const std::optional<TiffFacts> facts = readTiffFacts(tiffPath);
    if (!facts) {
        log.fail(qfile + ": not handed to the station, no TIFF that can be read");
        chain(*settings, call, spool, log, verdict);
        return 1;
    }
    ReceivedFax fax{qfile, tiffPath, "", safeIdentifier(facts->description), std::nullopt};
    verdict.sender = fax.sender;
    // The CallID values follow HylaFAX's four arguments.
    const CallerNumber caller = callerNumber(
        *settings, std::vector<std::string>(call.hylafax.begin() + 4, call.hylafax.end()));
    verdict.caller = caller.number.value_or("");
    const bool screensNumber = screensCallerNumber(*settings);
    if (screensNumber) {
        fax.callerNumber = caller.number;
        if (!caller.number) log.say(qfile + ": screened by the TSI alone, " + caller.whyNot);
    }
    if (const std::optional<std::string> bytes = process::readFile(tiffPath)) {
        fax.bytes = *bytes;
    } else {
        log.fail(qfile +
                 ": not handed to the station, cannot read it: " + process::lastErrorText());
        chain(*settings, call, spool, log, verdict);
        return 1;
    }

    const std::string station = settings->valueOr(stationKey, "");
    std::string tolvane = settings->valueOr(tolvaneKey, "");
    if (tolvane.empty())
        tolvane = self.find('/') == std::string::npos
                      ? "tolvane"
                      : self.substr(0, self.find_last_of('/') + 1) + "tolvane";
    for (const auto& [name, value] : settings->entries)
        if (!isHookOwnKey(name)) process::setEnvironment(name, value);
    if (station.empty() || !process::enterFolder(station)) {
        log.fail("cannot enter the station folder \"" + station + "\"");
        chain(*settings, call, spool, log, verdict);
        return 1;
    }
    // TOLVANE must not take faxgetty's modem for its keyboard.
    process::leaveTerminal();

    HandedOver handed;
    std::string machineError;
    const auto machine = host::PosixMachine::create(machineError);
    if (!machine) {
        log.fail(machineError);
    } else if (std::optional<Station> place = readStation(*machine, log)) {
        // With SCREEN_CALLER_NUMBER=no the record names the TSI as ever.
        if (!screensNumber) place->senderListPath.clear();
        // TOLVANE's standard error (why a run failed, each sending that
        // failed) is caught in a file of its own and said once it has ended.
        const CatchErrors catchErrors = [](const std::function<void()>& start) {
            process::ErrorCapture capture;
            start();
            return capture.end();
        };
        handed = handOver(
            *machine, *place, fax, tolvane,
            [&log](const std::string& line, process::LogLevel level) { log.say(line, level); },
            catchErrors);
        verdict.faxName = handed.faxName;
        if (handed.handed) verdict.sender = handed.sender;
        if (handed.handed) verdict.result = verdictOf(handed.status, place->holdsNewFaxes);
    }
    chain(*settings, call, spool, log, verdict);
    return handed.handed ? 0 : 1;
}

} // namespace tolvane::hylafax
