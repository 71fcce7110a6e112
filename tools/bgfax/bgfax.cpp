#include "bgfax/bgfax.h"

#include "bgfax/disk.h"
#include "bgfax/outcomes.h"
#include "bgfax/record_text.h"
#include "bgfax/transcript.h"
#include "host/clock_text.h"
#include "host/dos_path.h"
#include "host/environment.h"
#include "host/failure_detail.h"
#include "host/full_path.h"
#include "host/whole_file.h"
#include "hylafax/bridge_log.h"
#include "input/station.h"

#include <cstdio>
#include <optional>
#include <string_view>

namespace tolvane::bgfax {

namespace dospath = host::dospath;
using dospath::capitals;

namespace {

constexpr std::string_view simulatedNotice =
    "the simulated fax line of TOLVANE's stand-ins: nothing is transmitted";

void say(host::Machine& machine, std::string_view text) {
    machine.writeOutput("BGFAX: " + std::string(text) + "\r\n");
}

// The line's own failures also go to the operator on standard error, with
// the file concerned where there is one and the system's reason.
void tell(host::Machine& machine, std::string_view headline, std::string_view doing = {},
          std::string_view path = {}, host::MachineReason refused = host::MachineReason::no,
          std::string_view reason = {}) {
    host::tellOperator(machine, "bgfax", headline, doing, path, refused, reason);
}

// The line's home folder as a full path: BGFAX_HOME (a DOS path, relative
// ones against the current directory), or the current directory.
std::optional<std::string> homeFolder(host::Machine& machine) {
    // An unset BGFAX_HOME and an empty one count the same: both fall back to ".", the current
    // directory.
    const std::optional<std::string> home =
        host::environmentValue(machine.environment(), "BGFAX_HOME");
    std::optional<std::string> full = host::fullPath(machine, home && !home->empty() ? *home : ".");
    if (full && !full->empty() && full->back() == '\\' && full->size() > 3) full->pop_back();
    return full;
}

int usage(host::Machine& machine) {
    say(machine,
        "usage: BGFAX /SEND [/AGAIN] FILE [DEST] | BGFAX /RECEIVE FAXNAME SENDERID RECORDPATH");
    tell(machine, "bad arguments: expected /SEND [/AGAIN] FILE [DEST] or /RECEIVE FAXNAME "
                  "SENDERID RECORDPATH");
    return lineFault;
}

int transcriptFault(host::Machine& machine, const std::string& transcript) {
    say(machine, "cannot write the transcript " + transcript);
    tell(machine, "cannot write the transcript", "appending to", transcript,
         host::MachineReason::yes);
    return lineFault;
}

// How a delivery ended.
enum class Kept {
    yes,          // the fax went: its copy, its transcript and memory lines are there
    noCopy,       // no copy could be made: nothing went, nothing is written yet
    noTranscript, // the transcript's line could not be written: nothing went
    cutShort,     // its lines are there but the copy never got its name: nothing went
};

// The copy of what went, and the line's record of it, each on the disk
// before the next: the copy under a name of its making, the transcript's
// line, the memory's line, then the copy under its own name. The fax has
// gone once the copy has its name; a line whose copy never came tells of
// an attempt cut short before it went.
Kept deliver(host::Machine& machine, const std::string& home, const std::string& path,
             const std::string& bytes, SendEntry& entry, Delivered delivered) {
    const std::string made = dospath::join(home, copyName(entry.attempt, "TMP"));
    const std::string copy = dospath::join(home, copyName(entry.attempt));
    if (!host::writeWholeFile(machine, made, bytes, path) ||
        machine.sync(made) != host::DosError::none) {
        tell(machine, "cannot keep a copy", "writing", made, host::MachineReason::yes);
        machine.remove(made);
        return Kept::noCopy;
    }
    entry.copy = delivered.copy = copyName(entry.attempt);
    if (!appendFile(machine, dospath::join(home, transcriptName), sendLine(entry), true)) {
        machine.remove(made);
        return Kept::noTranscript;
    }
    const bool remembered =
        appendFile(machine, dospath::join(home, deliveredName), deliveredLine(delivered), true);
    // A copy of that name is one left from a transcript begun afresh: it
    // goes (the rename below never replaces an entry).
    if (remembered) machine.remove(copy);
    if (!remembered || machine.rename(made, copy) != host::DosError::none ||
        machine.sync(home) != host::DosError::none) {
        tell(machine, "cannot keep a copy", "writing", copy, host::MachineReason::yes);
        machine.remove(made);
        return Kept::cutShort;
    }
    return Kept::yes;
}

int send(host::Machine& machine, const std::string& file, const std::string& destination,
         bool again) {
    const std::optional<std::vector<int>> outcomes =
        parseOutcomes(host::environmentValue(machine.environment(), "BGFAX_OUTCOMES").value_or(""));
    if (!outcomes) {
        say(machine, "BGFAX_OUTCOMES must be exit codes 0 to 255 separated by commas");
        tell(machine, "bad BGFAX_OUTCOMES: expected exit codes 0 to 255 separated by commas");
        return lineFault;
    }
    const std::optional<std::string> home = homeFolder(machine);
    if (!home) {
        say(machine, "BGFAX_HOME is no folder");
        tell(machine, "bad BGFAX_HOME: not a DOS path of a folder");
        return lineFault;
    }
    const std::string transcript = dospath::join(*home, transcriptName);
    const std::string earlier = host::readWholeFile(machine, transcript).value_or("");

    const host::DateTime now = machine.now();
    SendEntry entry;
    entry.attempt = sendingsIn(earlier) + 1;
    entry.date = host::dateText(now);
    entry.time = host::timeText(now);
    entry.file = file;
    entry.destination = destination;
    entry.copy = "-";
    const std::string what = file + " to " + (destination.empty() ? "(no number)" : destination);

    const std::optional<std::string> path =
        dospath::isValidName(dospath::lastComponent(file), false) ? host::fullPath(machine, file)
                                                                  : std::nullopt;
    const std::optional<std::string> bytes =
        path ? host::readWholeFile(machine, *path) : std::nullopt;
    if (!bytes) {
        entry.result = fileMissing;
        tell(machine, "cannot send", "reading the fax", file,
             path ? host::MachineReason::yes : host::MachineReason::no,
             path ? "" : "not the DOS name of one file");
        if (!appendFile(machine, transcript, sendLine(entry), true))
            return transcriptFault(machine, transcript);
        say(machine, what + ": file not found");
        return fileMissing;
    }

    // The same fax: its folder, name, number and bytes.
    const std::string folder(dospath::directoryOf(*path));
    const std::string hostFolder = machine.hostPath(folder);
    const Delivered delivery{entry.attempt,
                             entry.date,
                             entry.time,
                             "-",
                             hylafax::faxKey(hostFolder.empty() ? folder : hostFolder,
                                             capitals(dospath::lastComponent(*path)), destination,
                                             *bytes),
                             *path,
                             destination};
    // A delivery counts while its copy holds these bytes.
    const auto kept = [&](const std::string& name) {
        return host::readWholeFile(machine, dospath::join(*home, name), bytes->size()) == *bytes;
    };
    const std::optional<Delivered> delivered =
        again ? std::nullopt
              : deliveryOf(
                    host::readWholeFile(machine, dospath::join(*home, deliveredName)).value_or(""),
                    delivery.key, now, kept);
    if (delivered) {
        // It went before: answered from what the line did, not sent again.
        entry.already = delivered->attempt;
        if (!appendFile(machine, transcript, sendLine(entry), true))
            return transcriptFault(machine, transcript);
        const std::string text =
            what + ": " +
            hylafax::alreadySentText(std::to_string(delivered->attempt), delivered->time);
        say(machine, text);
        machine.writeDiagnostic("bgfax: " + text);
        return 0;
    }

    entry.result = outcomeOf(*outcomes, entry.attempt);
    if (entry.result == 0) {
        switch (deliver(machine, *home, *path, *bytes, entry, delivery)) {
        case Kept::yes:
            say(machine, what + ": sent");
            return 0;
        case Kept::noCopy:
            entry.result = lineFault;
            break;
        case Kept::noTranscript:
            return transcriptFault(machine, transcript);
        case Kept::cutShort:
            say(machine, what + ": failed with " + std::to_string(lineFault));
            return lineFault;
        }
    }
    if (!appendFile(machine, transcript, sendLine(entry), true))
        return transcriptFault(machine, transcript);
    say(machine, what + ": failed with " + std::to_string(entry.result));
    return entry.result;
}

int receive(host::Machine& machine, const std::string& faxName, const std::string& senderId,
            const std::string& recordPath) {
    if (!dospath::isValidName(faxName, false) || faxName.size() > input::faxNameWidth) {
        say(machine, "the fax name must be a DOS file name of at most 11 characters");
        tell(machine,
             "bad fax name: " + faxName + ": not a DOS file name of at most 11 characters");
        return lineFault;
    }
    if (senderId.size() > input::senderIdWidth ||
        senderId.find_first_of(",\"") != std::string::npos) {
        say(machine, "the sender's identifier takes at most 12 characters, no comma or quote");
        tell(machine,
             "bad sender identifier: " + senderId + ": at most 12 characters, no comma or quote");
        return lineFault;
    }
    const std::optional<std::string> fax = host::fullPath(machine, faxName);
    const std::optional<std::string> record = host::fullPath(machine, recordPath);
    const std::optional<std::string> home = homeFolder(machine);
    if (!fax || !record || !home) {
        say(machine, "no such folder for the fax, the record or BGFAX_HOME");
        tell(machine, "bad path: the fax, the record or BGFAX_HOME is not a DOS path");
        return lineFault;
    }
    const host::DateTime now = machine.now();
    for (const auto& [path, bytes] :
         {std::pair{*fax, faxContents(senderId, now)},
          std::pair{*record, input::faxRecordLine(capitals(faxName), senderId, now)}}) {
        if (host::writeWholeFile(machine, path, bytes)) continue;
        say(machine, "cannot write the fax or its record");
        tell(machine, "cannot receive", "writing", path, host::MachineReason::yes);
        return lineFault;
    }
    ReceiveEntry entry{host::dateText(now), host::timeText(now), capitals(faxName), senderId,
                       *record};
    if (!appendFile(machine, dospath::join(*home, transcriptName), receiveLine(entry))) {
        say(machine, "cannot write the transcript");
        tell(machine, "cannot write the transcript", "appending to",
             dospath::join(*home, transcriptName), host::MachineReason::yes);
        return lineFault;
    }
    say(machine, "received " + entry.faxName + " from " + senderId);
    return 0;
}

} // namespace

std::string copyName(std::size_t attempt, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "S%07zu.%.3s", attempt % 10000000, extension);
    return name;
}

int runBgfax(host::Machine& machine, const std::vector<std::string>& arguments) {
    // Every call says what this is, so that a station that finds it on its
    // PATH by mistake (in place of the real fax program) shows it at once.
    say(machine, simulatedNotice);
    if (arguments.empty()) return usage(machine);
    const std::string command = capitals(arguments[0]);
    const bool again = arguments.size() > 1 && capitals(arguments[1]) == "/AGAIN";
    const std::size_t given = arguments.size() - (again ? 1 : 0);
    if (command == "/SEND" && (given == 2 || given == 3)) {
        const std::size_t first = again ? 2 : 1;
        return send(machine, arguments[first], given == 3 ? arguments[first + 1] : "", again);
    }
    if (command == "/RECEIVE" && arguments.size() == 4)
        return receive(machine, arguments[1], arguments[2], arguments[3]);
    return usage(machine);
}

} // namespace tolvane::bgfax
