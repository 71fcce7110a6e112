/*
 * Carries out one call of the fax line, from its arguments to its exit code. runBgfax picks send
 * or receive, and each of them settles its settings before it writes, then adds its line to the
 * transcript last. The transcript is also the memory between calls: send counts the earlier
 * sendings in it to number its attempt, and that number picks the scripted outcome and the name of
 * the copy. Faults of the line's own end in lineFault, told on the output as well as on standard
 * error.
 */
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
          std::string_view path = {}, bool refused = false, std::string_view reason = {}) {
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
    say(machine, "usage: BGFAX /SEND FILE [DEST] | BGFAX /RECEIVE FAXNAME SENDERID RECORDPATH");
    tell(machine, "bad arguments: expected /SEND FILE [DEST] or /RECEIVE FAXNAME SENDERID "
                  "RECORDPATH");
    return lineFault;
}

// A bad setting returns before the transcript is touched, so it uses up no attempt. A fax that
// cannot be read does get its line, with result 6, and so counts towards the number of the next
// attempt.
int send(host::Machine& machine, const std::string& file, const std::string& destination) {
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
    // A transcript that cannot be read counts as empty text, so the first call in a new folder is
    // attempt 1. With two SEND lines already there, the next attempt is 3.
    const std::string earlier = host::readWholeFile(machine, transcript).value_or("");

    // The clock is read once, so that the date and the time on the line belong to the same moment
    // even around midnight.
    const host::DateTime now = machine.now();
    SendEntry entry;
    entry.attempt = sendingsIn(earlier) + 1;
    entry.date = host::dateText(now);
    entry.time = host::timeText(now);
    entry.file = file;
    entry.destination = destination;
    entry.copy = "-";

    // Only the last part of the path is checked as a DOS name. When that check or the full path
    // fails, nothing is read and the operator gets the fixed reason given below.
    const std::optional<std::string> path =
        dospath::isValidName(dospath::lastComponent(file), false) ? host::fullPath(machine, file)
                                                                  : std::nullopt;
    const std::optional<std::string> bytes =
        path ? host::readWholeFile(machine, *path) : std::nullopt;
    if (!bytes) {
        entry.result = fileMissing;
        tell(machine, "cannot send", "reading the fax", file, path.has_value(),
             path ? "" : "not the DOS name of one file");
    } else {
        // The script is asked only once the fax has been read, so a missing file gives 6 whatever
        // BGFAX_OUTCOMES says. With "2,0" and a missing file at attempt 1, attempt 2 takes the
        // second value, 0.
        entry.result = outcomeOf(*outcomes, entry.attempt);
        if (entry.result == 0) {
            entry.copy = copyName(entry.attempt);
            // The copy is written before the transcript line, so a failure here can still change
            // that line: it then names no copy and carries 7 in place of 0.
            if (!host::writeWholeFile(machine, dospath::join(*home, entry.copy), *bytes, *path)) {
                tell(machine, "cannot keep a copy", "writing", dospath::join(*home, entry.copy),
                     true);
                entry.copy = "-";
                entry.result = lineFault;
            }
        }
    }
    // Added once the result is final. If the line cannot be added the call ends with 7, even when
    // the copy has been written.
    if (!appendFile(machine, transcript, sendLine(entry))) {
        say(machine, "cannot write the transcript " + transcript);
        tell(machine, "cannot write the transcript", "appending to", transcript, true);
        return lineFault;
    }

    const std::string what = file + " to " + (destination.empty() ? "(no number)" : destination);
    if (entry.result == 0)
        say(machine, what + ": sent");
    else if (entry.result == fileMissing)
        say(machine, what + ": file not found");
    else
        say(machine, what + ": failed with " + std::to_string(entry.result));
    return entry.result;
}

// Checks its arguments and resolves its paths before the first write, so a refused call leaves no
// fax, record or transcript line behind.
int receive(host::Machine& machine, const std::string& faxName, const std::string& senderId,
            const std::string& recordPath) {
    if (!dospath::isValidName(faxName, false) || faxName.size() > input::faxNameWidth) {
        say(machine, "the fax name must be a DOS file name of at most 11 characters");
        tell(machine,
             "bad fax name: " + faxName + ": not a DOS file name of at most 11 characters");
        return lineFault;
    }
    // The identifier becomes part of the record line, whose fields stand between commas, so a
    // comma or quote inside it could be taken for the edge of a field. An empty identifier passes.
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
    // One reading of the clock serves the fax, its record and the transcript line, so the three
    // agree.
    const host::DateTime now = machine.now();
    // The fax is written before its record, and the loop ends at the first failure, so a record
    // appears only once the fax it names is in place.
    for (const auto& [path, bytes] :
         {std::pair{*fax, faxContents(senderId, now)},
          std::pair{*record, input::faxRecordLine(capitals(faxName), senderId, now)}}) {
        if (host::writeWholeFile(machine, path, bytes)) continue;
        say(machine, "cannot write the fax or its record");
        tell(machine, "cannot receive", "writing", path, true);
        return lineFault;
    }
    ReceiveEntry entry{host::dateText(now), host::timeText(now), capitals(faxName), senderId,
                       *record};
    // By now the fax and its record are on disk; a failure here gives 7 but takes neither of them
    // back.
    if (!appendFile(machine, dospath::join(*home, transcriptName), receiveLine(entry))) {
        say(machine, "cannot write the transcript");
        tell(machine, "cannot write the transcript", "appending to",
             dospath::join(*home, transcriptName), true);
        return lineFault;
    }
    say(machine, "received " + entry.faxName + " from " + senderId);
    return 0;
}

} // namespace

std::string copyName(std::size_t attempt) {
    // Attempt 12 gives S0000012.SNT. The remainder keeps the number to seven digits and the name
    // within 8.3, so attempt 10000001 takes the name S0000001.SNT again.
    char name[32];
    std::snprintf(name, sizeof name, "S%07zu.SNT", attempt % 10000000);
    return name;
}

int runBgfax(host::Machine& machine, const std::vector<std::string>& arguments) {
    // Every call says what this is, so that a station that finds it on its
    // PATH by mistake (in place of the real fax program) shows it at once.
    say(machine, simulatedNotice);
    // Comes first, since the next line needs at least one argument.
    if (arguments.empty()) return usage(machine);
    // Compared in capitals, so /send works too. A known command with a wrong number of arguments
    // matches neither test and ends in usage.
    const std::string command = capitals(arguments[0]);
    if (command == "/SEND" && (arguments.size() == 2 || arguments.size() == 3))
        return send(machine, arguments[1], arguments.size() == 3 ? arguments[2] : "");
    if (command == "/RECEIVE" && arguments.size() == 4)
        return receive(machine, arguments[1], arguments[2], arguments[3]);
    return usage(machine);
}

} // namespace tolvane::bgfax
