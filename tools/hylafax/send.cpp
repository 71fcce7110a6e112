#include "hylafax/send.h"

#include "host/dos_path.h"
#include "host/full_path.h"
#include "host/host_process.h"
#include "host/services.h"
#include "host/whole_file.h"
#include "hylafax/job.h"
#include "hylafax/settings.h"
#include "hylafax/tiff_facts.h"

#include <optional>

namespace tolvane::hylafax {

namespace dospath = host::dospath;
namespace process = host::process;

namespace {

constexpr int shortestKillMinutes = 3; // HylaFAX refuses a kill time too close
constexpr int pollMilliseconds = 500;

struct Bridge {
    host::PosixMachine& machine;
    Settings settings;
    std::string logPath;

    void say(const std::string& text) const {
        machine.writeOutput("BGFAX: " + text + "\r\n");
        if (logPath.empty()) return;
        const host::DateTime now = process::localTime();
        process::appendFile(logPath, host::dateText(now) + ' ' + host::timeText(now) +
                                         " bgfax-hylafax: " + text + '\n');
    }

    std::string program(const char* key, const char* otherwise) const {
        return settings.valueOr(key, otherwise);
    }

    // The server for faxstat and faxrm: SERVER without its modem.
    std::string host() const {
        const std::string server = settings.valueOr("SERVER", "");
        const std::size_t at = server.find('@');
        return at == std::string::npos ? server : server.substr(at + 1);
    }

    std::vector<std::string> withHost(std::vector<std::string> arguments) const {
        const std::string server = host();
        if (!server.empty()) arguments.insert(arguments.begin(), {"-h", server});
        return arguments;
    }
};

int number(const Settings& settings, const char* key, int otherwise) {
    const std::string text = settings.valueOr(key, "");
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return otherwise;
    return std::stoi(text);
}

std::optional<Settings> loadSettings(std::string& error) {
    const std::optional<std::string> named = process::variable(sendSettingsVariable);
    const std::string path = named && !named->empty() ? *named : defaultSendSettings;
    const std::optional<std::string> text = process::readFile(path);
    if (!text) {
        // Without a file of its own the bridge uses the local server.
        if (!named || named->empty()) return Settings{};
        error = "cannot read " + path + ": " + process::lastErrorText();
        return std::nullopt;
    }
    std::optional<Settings> settings = parseSettings(*text, error);
    if (!settings) error = path + ": " + error;
    return settings;
}

// Where the job stands now; nullopt while it is not finished.
std::optional<JobEnd> lookUp(const Bridge& bridge, const std::string& id) {
    const std::string spool = bridge.settings.valueOr("SPOOL", "");
    if (!spool.empty()) {
        const std::optional<std::string> queueFile = process::readFile(spool + "/doneq/q" + id);
        return queueFile ? jobEndOfQueueFile(*queueFile) : std::nullopt;
    }
    const process::Finished listing =
        process::run(bridge.program("FAXSTAT", "faxstat"), bridge.withHost({"-d"}), true);
    if (!listing.started || listing.status != 0) return std::nullopt;
    return jobEndOfListing(listing.output, id);
}

// faxstat reads its job format from ~/.hylarc: a home of the bridge's own
// gives it one that can be read back. Removed again at the end.
class ListingHome {
  public:
    explicit ListingHome(bool wanted) {
        if (!wanted) return;
        const std::optional<std::string> folder = process::makeTemporaryFolder();
        if (!folder) return;
        folder_ = *folder;
        process::appendFile(folder_ + "/.hylarc",
                            std::string("JobFmt: \"") + listingFormat + "\"\n");
        process::setEnvironment("HOME", folder_);
    }
    ~ListingHome() {
        if (folder_.empty()) return;
        process::removeEntry(folder_ + "/.hylarc");
        process::removeEntry(folder_);
    }
    ListingHome(const ListingHome&) = delete;
    ListingHome& operator=(const ListingHome&) = delete;

  private:
    std::string folder_;
};

int send(Bridge& bridge, const std::string& file, const std::string& destination) {
    host::PosixMachine& machine = bridge.machine;
    const std::string what = file + " to " + (destination.empty() ? "(no number)" : destination);

    // The file, found as the fax program finds it: a DOS name in the
    // current directory, letter case not mattering.
    const std::optional<std::string> full =
        dospath::isValidName(dospath::lastComponent(file), false) ? host::fullPath(machine, file)
                                                                  : std::nullopt;
    const std::string hostPath = full ? machine.hostPath(*full) : std::string();
    if (hostPath.empty() || !host::readWholeFile(machine, *full)) {
        bridge.say(what + ": file not found");
        return fileMissing;
    }
    if (destination.empty()) {
        bridge.say(what + ": no number to send to");
        return refused;
    }

    const int killMinutes = std::max(number(bridge.settings, "KILL", 10), shortestKillMinutes);
    const int waitSeconds = number(bridge.settings, "WAIT", killMinutes * 60 + 60);
    std::vector<std::string> arguments{
        "-n", "-N", "-T", "1",
        "-t", "1",  "-k", "now + " + std::to_string(killMinutes) + " minutes"};
    const std::string server = bridge.settings.valueOr("SERVER", "");
    if (!server.empty()) arguments.insert(arguments.end(), {"-h", server});
    // A TIFF goes at its own vertical resolution: fine pages stay fine.
    if (const std::optional<TiffFacts> facts = readTiffFacts(hostPath))
        arguments.push_back(facts->yResolution >= 150 ? "-m" : "-l");
    arguments.insert(arguments.end(), {"-d", destination, hostPath});

    const process::Finished submitted =
        process::run(bridge.program("SENDFAX", "sendfax"), arguments, true);
    if (!submitted.started) {
        bridge.say(what + ": cannot start sendfax: " + process::lastErrorText());
        return bridgeFault;
    }
    const std::optional<std::string> id = requestIdOf(submitted.output);
    if (!id) {
        std::string answer = submitted.output;
        while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
            answer.pop_back();
        bridge.say(what + ": not accepted: " + answer);
        const bool unreachable =
            answer.find("reach") != std::string::npos || answer.find("onnect") != std::string::npos;
        return unreachable ? bridgeFault : refused;
    }

    const ListingHome home(bridge.settings.valueOr("SPOOL", "").empty());
    const std::int64_t deadline = process::monotonicMilliseconds() + waitSeconds * 1000LL;
    for (;;) {
        if (const std::optional<JobEnd> end = lookUp(bridge, *id)) {
            const Outcome outcome = outcomeOf(*end);
            if (outcome == sent)
                bridge.say(what + ": sent (job " + *id + ")");
            else
                bridge.say(what + ": failed with " + std::to_string(outcome) + " (job " + *id +
                           ": " + end->status + ")");
            return outcome;
        }
        if (process::monotonicMilliseconds() >= deadline) break;
        process::sleepMilliseconds(pollMilliseconds);
    }
    process::run(bridge.program("FAXRM", "faxrm"), bridge.withHost({*id}), true);
    bridge.say(what + ": failed with " + std::to_string(lineTimeout) + " (job " + *id +
               " not finished after " + std::to_string(waitSeconds) + " seconds, removed)");
    return lineTimeout;
}

} // namespace

int runSendBridge(host::PosixMachine& machine, const std::vector<std::string>& arguments) {
    std::string error;
    std::optional<Settings> settings = loadSettings(error);
    if (!settings) {
        machine.writeOutput("BGFAX: " + error + "\r\n");
        return bridgeFault;
    }
    Bridge bridge{machine, std::move(*settings), {}};
    bridge.logPath = bridge.settings.valueOr("LOG", "");
    if (arguments.size() < 2 || dospath::capitals(arguments[0]) != "/SEND") {
        bridge.say("usage: BGFAX /SEND FILE NUMBER");
        return bridgeFault;
    }
    // A number that the interpreter split at its blanks is one number again.
    std::string number;
    for (std::size_t i = 2; i < arguments.size(); ++i)
        number += (number.empty() ? "" : " ") + arguments[i];
    return send(bridge, arguments[1], number);
}

} // namespace tolvane::hylafax
