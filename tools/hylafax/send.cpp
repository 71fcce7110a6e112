#include "hylafax/send.h"

#include "host/clock_text.h"
#include "host/decimal.h"
#include "host/dos_path.h"
#include "host/full_path.h"
#include "host/host_process.h"
#include "host/whole_file.h"
#include "hylafax/bridge_log.h"
#include "hylafax/job.h"
#include "hylafax/settings.h"
#include "hylafax/tiff_facts.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace tolvane::hylafax {

namespace dospath = host::dospath;
namespace process = host::process;

namespace {

constexpr int shortestKillMinutes = 3; // HylaFAX refuses a kill time too close
constexpr int spoolPollMilliseconds = 500;
constexpr int serverPollMilliseconds = 2000; // each look is a connection to the server
constexpr int submitSeconds = 120;           // sendfax's upload of the document
constexpr int askSeconds = 60;               // one faxstat or faxrm
// The server may be gone for a restart; after this long without word of
// the job it is taken as lost.
constexpr int silenceSeconds = 60;
// After faxrm, how long the job may take to show that it has ended.
constexpr int removalSeconds = 30;

struct Asked {
    bool started = false;
    bool answered = false; // false: it ran out of time and was ended
    int status = 0;
    std::string output; // standard output and error
};

struct Bridge {
    host::PosixMachine& machine;
    Settings settings;
    std::string logPath;
    Place place; // where the file to send lies, for the LOG

    // Each line is on the disk before the bridge goes on: the LOG is its
    // memory of what it delivered.
    void log(const std::string& text) const {
        if (logPath.empty()) return;
        process::appendFile(logPath, logLine(process::localTime(), place, text), true);
    }

    // A line on the screen, as the fax program's own.
    void say(const std::string& text) const {
        log(text);
        machine.writeOutput("BGFAX: " + text + "\r\n");
    }

    // A sending that failed, with the server's reason: on standard error,
    // so that it reaches the run's mail and logs along with its screens.
    void complain(const std::string& text) const {
        log(text);
        machine.writeDiagnostic("BGFAX: " + text);
    }

    // A fax that went before, answered without sending it again: on the
    // screen as a sending's end and, so that the operator hears of it, on
    // standard error too.
    int alreadySent(const std::string& what, const std::string& id, const std::string& time) const {
        const std::string text = what + ": " + alreadySentText(id, time);
        log(text);
        machine.writeOutput("BGFAX: " + text + "\r\n");
        machine.writeDiagnostic("BGFAX: " + text);
        return sent;
    }

    std::string program(const char* key, const char* otherwise) const {
        return settings.valueOr(key, otherwise);
    }

    bool readsSpool() const { return !settings.valueOr("SPOOL", "").empty(); }

    // The server for faxstat and faxrm: SERVER without its modem.
    std::string host() const {
        const std::string server = settings.valueOr("SERVER", "");
        const std::size_t at = server.find('@');
        return at == std::string::npos ? server : server.substr(at + 1);
    }

    std::string serverName() const {
        const std::string server = host();
        return server.empty() ? "the local server" : server;
    }

    std::vector<std::string> withHost(std::vector<std::string> arguments) const {
        const std::string server = host();
        if (!server.empty()) arguments.insert(arguments.begin(), {"-h", server});
        return arguments;
    }

    // A client program, given so many seconds (through coreutils' timeout
    // where there is one: a server that takes the connection and then says
    // nothing would hold it for ever).
    Asked ask(const std::string& client, const std::vector<std::string>& arguments,
              int seconds) const {
        std::vector<std::string> timed{"-k", "5", std::to_string(seconds), client};
        timed.insert(timed.end(), arguments.begin(), arguments.end());
        process::Finished finished = process::run("timeout", timed, true);
        if (!finished.started) finished = process::run(client, arguments, true);
        Asked asked{finished.started, true, finished.status, std::move(finished.output)};
        if (!asked.started) {
            asked.output = process::lastErrorText();
        } else if (asked.status == 124 || asked.status == 128 + 9) {
            asked.answered = false;
        } else if ((asked.status == 126 || asked.status == 127) &&
                   asked.output.starts_with("timeout: ")) {
            asked.started = false; // timeout itself could not start it
            asked.output = complaintOf(asked.output.substr(9));
        }
        return asked;
    }
};

// The current folder as a full DOS path ("C:\\FAX").
std::string currentFolder(host::Machine& machine) {
    const char drive = machine.currentDrive();
    std::string directory;
    machine.currentDirectory(drive, directory);
    return std::string(1, drive) + ':' + directory;
}

int number(const Settings& settings, const char* key, int otherwise) {
    const std::string text = settings.valueOr(key, "");
    if (text.size() > 6) return otherwise;
    return host::decimalValue<int>(text).value_or(otherwise);
}

// faxstat reads its job format from ~/.hylarc: a home of the bridge's own
// gives it one that can be read back. Made again should it go (a cleaner
// of the temporary folder), removed at the end.
class ListingHome {
  public:
    explicit ListingHome(bool wanted, const char* format = listingFormat)
        : wanted_(wanted), format_(format) {
        ensure();
    }
    ~ListingHome() { drop(); }
    ListingHome(const ListingHome&) = delete;
    ListingHome& operator=(const ListingHome&) = delete;

    void ensure() {
        if (!wanted_ || (!folder_.empty() && process::readFile(file()))) return;
        drop();
        const std::optional<std::string> folder = process::makeTemporaryFolder();
        if (!folder) return;
        folder_ = *folder;
        process::appendFile(file(), std::string("JobFmt: \"") + format_ + "\"\n");
        process::setEnvironment("HOME", folder_);
    }

  private:
    std::string file() const { return folder_ + "/.hylarc"; }
    void drop() {
        if (folder_.empty()) return;
        process::removeEntry(file());
        process::removeEntry(folder_);
        folder_.clear();
    }
    bool wanted_;
    const char* format_;
    std::string folder_;
};

// One look at the job. `heard` is false when the server gave no word of it
// (it cannot be reached, or does not list the job), with what was said in
// `silence`; a job in the spool is always heard of.
struct Look {
    bool heard = true;
    std::optional<JobEnd> end;
    std::string silence;
};

Look lookUp(const Bridge& bridge, ListingHome& home, const std::string& id) {
    if (bridge.readsSpool()) {
        const std::optional<std::string> queueFile =
            process::readFile(bridge.settings.valueOr("SPOOL", "") + "/doneq/q" + id);
        return Look{true, queueFile ? jobEndOfQueueFile(*queueFile) : std::nullopt, {}};
    }
    // Over the server's protocol only: its send and done queues.
    home.ensure();
    const Asked asked =
        bridge.ask(bridge.program("FAXSTAT", "faxstat"), bridge.withHost({"-s", "-d"}), askSeconds);
    if (!asked.started) return Look{false, std::nullopt, "cannot start faxstat: " + asked.output};
    if (!asked.answered)
        return Look{false, std::nullopt,
                    "faxstat had no answer within " + std::to_string(askSeconds) + " seconds"};
    const Listed listed = findJob(asked.output, id);
    if (listed.listed) return Look{true, listed.end, {}};
    const std::string said = complaintOf(asked.output);
    return Look{false, std::nullopt, said.empty() ? "it lists no job " + id : "faxstat: " + said};
}

// The exit code for a job that has ended, said on the screen when it went
// and with the server's reason on standard error when it did not.
int report(const Bridge& bridge, const std::string& what, const std::string& id, const JobEnd& end,
           const std::string& note = {}) {
    const Outcome outcome = outcomeOf(end);
    if (outcome == sent) {
        bridge.say(what + ": " + sentText(id));
    } else {
        bridge.complain(what + ": " + failedText(outcome, jobText(id, note + reasonOf(end))));
    }
    return outcome;
}

// The server's memory of the fax: a job tagged with its key, queued
// within a day, that is done (it went) or still on its way (it may yet
// go). Asked over the server's protocol, wherever the bridge reads the
// job's end; a server that cannot be asked remembers nothing.
struct Earlier {
    std::string id;
    bool done = false;
    std::string time; // when it was queued, HH:MM:SS
    std::string tag;
};

std::optional<Earlier> earlierJob(const Bridge& bridge, const std::string& key,
                                  const host::DateTime& now) {
    ListingHome home(true, tagListingFormat);
    const Asked asked =
        bridge.ask(bridge.program("FAXSTAT", "faxstat"), bridge.withHost({"-s", "-d"}), askSeconds);
    if (!asked.started || !asked.answered) return std::nullopt;
    std::optional<Earlier> found;
    for (const TaggedJob& job : taggedJobs(asked.output)) {
        const std::optional<JobTag> tag = parseJobTag(job.tag);
        if (!tag || tag->key != key || !withinADay(tag->queued, now) || job.state == 'F') continue;
        // One that went wins over one on its way.
        if (found && found->done) continue;
        found = Earlier{job.id, job.state == 'D', host::timeText(tag->queued), job.tag};
    }
    return found;
}

// Follow job `id` until it is done or has failed, for so many seconds.
int follow(const Bridge& bridge, const std::string& what, const std::string& id, int waitSeconds) {
    ListingHome home(!bridge.readsSpool());
    const int pollMilliseconds =
        bridge.readsSpool() ? spoolPollMilliseconds : serverPollMilliseconds;
    const std::int64_t deadline = process::monotonicMilliseconds() + waitSeconds * 1000LL;
    std::optional<std::int64_t> silentSince;
    for (;;) {
        const Look look = lookUp(bridge, home, id);
        if (look.end) return report(bridge, what, id, *look.end);
        const std::int64_t now = process::monotonicMilliseconds();
        if (look.heard) {
            silentSince.reset();
        } else if (!silentSince) {
            silentSince = now;
        } else if (now - *silentSince >= silenceSeconds * 1000LL) {
            bridge.complain(
                what + ": " +
                failedText(endUnknown,
                           jobText(id, "no word of it from " + bridge.serverName() + " for " +
                                           std::to_string(silenceSeconds) + " seconds [" +
                                           look.silence +
                                           "]; its end is unknown and it may still go out")));
            return endUnknown;
        }
        if (now >= deadline) break;
        process::sleepMilliseconds(pollMilliseconds);
    }

    // The wait is over: the job goes, and its end shows that it went (faxrm
    // ends with 0 even when it could not remove it).
    const Asked removal =
        bridge.ask(bridge.program("FAXRM", "faxrm"), bridge.withHost({id}), askSeconds);
    const std::string note =
        "not finished after " + std::to_string(waitSeconds) + " seconds, removed; ";
    const std::int64_t removalDeadline = process::monotonicMilliseconds() + removalSeconds * 1000LL;
    for (;;) {
        const Look look = lookUp(bridge, home, id);
        // A job that went out just now has been sent all the same.
        if (look.end) return report(bridge, what, id, *look.end, note);
        if (process::monotonicMilliseconds() >= removalDeadline) break;
        process::sleepMilliseconds(pollMilliseconds);
    }
    const std::string said = removal.started ? complaintOf(removal.output) : removal.output;
    bridge.complain(what + ": " +
                    failedText(endUnknown, "job " + id + " not finished after " +
                                               std::to_string(waitSeconds) +
                                               " seconds and not removed" +
                                               (said.empty() ? "" : " (faxrm: " + said + ")") +
                                               "; it may still go out"));
    return endUnknown;
}

int send(Bridge& bridge, const std::string& file, const std::string& destination, bool again) {
    host::PosixMachine& machine = bridge.machine;
    const std::string what = sendingText(file, destination.empty() ? "(no number)" : destination);

    // The file, found as the fax program finds it: a DOS name in the
    // current directory, letter case not mattering.
    const std::optional<std::string> full =
        dospath::isValidName(dospath::lastComponent(file), false) ? host::fullPath(machine, file)
                                                                  : std::nullopt;
    const std::string hostPath = full ? machine.hostPath(*full) : std::string();
    if (full) {
        bridge.place.folder = std::string(dospath::directoryOf(*full));
        bridge.place.hostFolder = machine.hostPath(bridge.place.folder);
    }
    const std::optional<std::string> bytes =
        hostPath.empty() ? std::nullopt : host::readWholeFile(machine, *full);
    if (!bytes) {
        bridge.say(what + ": file not found");
        return fileMissing;
    }
    if (destination.empty()) {
        bridge.say(what + ": no number to send to");
        return refused;
    }

    // A fax that went within a day is not sent again: the LOG tells of
    // it, or else (a client without one, or a LOG that lost its line) a
    // job on the server tagged with its key.
    const host::DateTime now = process::localTime();
    const std::string key =
        faxKey(bridge.place.hostFolder.empty() ? bridge.place.folder : bridge.place.hostFolder,
               dospath::capitals(dospath::lastComponent(*full)), destination, *bytes);
    std::optional<Earlier> earlier;
    if (!again) {
        if (!bridge.logPath.empty()) {
            const std::optional<Delivery> delivery =
                deliveryInLog(process::readFile(bridge.logPath).value_or(""), bridge.place, file,
                              destination, key, now);
            if (delivery) return bridge.alreadySent(what, delivery->job, delivery->time);
        }
        earlier = earlierJob(bridge, key, now);
        if (earlier && earlier->done) return bridge.alreadySent(what, earlier->id, earlier->time);
    }

    const int killMinutes = std::max(number(bridge.settings, "KILL", 10), shortestKillMinutes);
    const int waitSeconds = number(bridge.settings, "WAIT", killMinutes * 60 + 60);
    if (earlier) {
        // Queued by a call that ended before the job did: it is followed
        // to its end, not sent a second time.
        bridge.say(what + ": " + queuedText(earlier->id, bridge.serverName()));
        bridge.log(what + ": " + taggedText(earlier->id, earlier->tag));
        return follow(bridge, what, earlier->id, waitSeconds);
    }

    const std::string tag = jobTag(key, now);
    std::vector<std::string> arguments{
        "-n", "-N", "-T", "1", "-t", "1", "-k", "now + " + std::to_string(killMinutes) + " minutes",
        "-i", tag};
    const std::string server = bridge.settings.valueOr("SERVER", "");
    if (!server.empty()) arguments.insert(arguments.end(), {"-h", server});
    // A TIFF goes at its own vertical resolution: fine pages stay fine.
    if (const std::optional<TiffFacts> facts = readTiffFacts(hostPath))
        arguments.push_back(facts->yResolution >= 150 ? "-m" : "-l");
    arguments.insert(arguments.end(), {"-d", destination, hostPath});

    const Asked submitted =
        bridge.ask(bridge.program("SENDFAX", "sendfax"), arguments, submitSeconds);
    if (!submitted.started) {
        bridge.complain(what + ": cannot start sendfax: " + submitted.output);
        return bridgeFault;
    }
    if (!submitted.answered) {
        // It may have queued the job before it stopped answering.
        bridge.complain(what + ": " +
                        failedText(endUnknown, "sendfax had no answer from " + bridge.serverName() +
                                                   " within " + std::to_string(submitSeconds) +
                                                   " seconds: whether the job was queued is "
                                                   "unknown"));
        return endUnknown;
    }
    const std::optional<std::string> id = requestIdOf(submitted.output);
    if (!id) {
        const std::string answer = complaintOf(submitted.output);
        bridge.complain(what + ": not accepted: " + answer);
        const bool unreachable =
            answer.find("reach") != std::string::npos || answer.find("onnect") != std::string::npos;
        return unreachable ? bridgeFault : refused;
    }
    bridge.say(what + ": " + queuedText(*id, bridge.serverName()));
    bridge.log(what + ": " + taggedText(*id, tag));
    return follow(bridge, what, *id, waitSeconds);
}

} // namespace

int runSendBridge(host::PosixMachine& machine, const std::vector<std::string>& arguments) {
    SendSettings found = findSendSettings(process::variable(sendSettingsVariable));
    if (!found.settings) {
        machine.writeOutput("BGFAX: " + found.error + "\r\n");
        return bridgeFault;
    }
    Bridge bridge{machine, std::move(*found.settings), {}, {}};
    bridge.logPath = bridge.settings.valueOr("LOG", "");
    // Until the file is found: the folder the bridge was started in.
    bridge.place.folder = currentFolder(machine);
    bridge.place.hostFolder = machine.hostPath(bridge.place.folder);
    if (arguments.size() < 2 || dospath::capitals(arguments[0]) != "/SEND") {
        bridge.say("usage: BGFAX /SEND FILE NUMBER");
        return bridgeFault;
    }
    // AGAIN=yes: a fax that went before is sent again all the same.
    const std::string again = dospath::capitals(bridge.settings.valueOr("AGAIN", "NO"));
    if (again != "YES" && again != "NO") {
        bridge.say("AGAIN must be yes or no, not " + bridge.settings.valueOr("AGAIN", ""));
        return bridgeFault;
    }
    // A number that the interpreter split at its blanks is one number again.
    std::string number;
    for (std::size_t i = 2; i < arguments.size(); ++i)
        number += (number.empty() ? "" : " ") + arguments[i];
    return send(bridge, arguments[1], number, again == "YES");
}

} // namespace tolvane::hylafax
