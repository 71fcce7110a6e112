// tolvane-queue: run in a station's start-up folder, as tolvane would be, it
// lists the faxes held in the queue, those whose sending failed and those
// not forwarded, and puts a failed or not-forwarded one back into the
// queue. Exit code 0 when it did what it was asked, 1 when it refused or
// failed (the reason on standard error), 2 for arguments it does not take.
#include "failure/failure.h"
#include "host/dos_path.h"
#include "host/host_process.h"
#include "host/posix_machine.h"
#include "hylafax/bridge_log.h"
#include "hylafax/hook_log.h"
#include "queue/listing.h"
#include "queue/station_queue.h"

#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tolvane;

constexpr const char* usage = "usage: tolvane-queue [list] [--json]\n"
                              "       tolvane-queue resend NAME\n"
                              "       tolvane-queue resend --all-failed\n";

// Returns the exit code so that main can leave with it in one statement. It runs before there is a
// machine, hence stderr directly.
int misused(const std::string& why) {
    std::fprintf(stderr, "tolvane-queue: %s\n%s", why.c_str(), usage);
    return 2;
}

// Refusals carry file names and log text, so control bytes are made printable before they reach
// the terminal.
void tell(host::Machine& machine, const std::string& line) {
    machine.writeDiagnostic(host::dospath::printable("tolvane-queue: " + line));
}

int list(host::Machine& machine, bool json) {
    // A held fax's sender from the receive hook's LOG, where there is one.
    const queue::QueueState state = queue::readQueue(
        machine, hylafax::readSendLog(host::process::variable(hylafax::sendSettingsVariable)),
        hylafax::readHookLog().text);
    machine.writeOutput(json ? queue::formatJson(state) : queue::formatListing(state));
    return 0;
}

int resend(host::Machine& machine, const std::string& name, bool all) {
    const queue::ResendReport report =
        all ? queue::resendAll(machine) : queue::resend(machine, name);
    machine.writeOutput(queue::formatResent(report));
    for (const queue::Refused& refused : report.refused)
        tell(machine, refused.name + " not resent: " + refused.reason);
    // A wait for the lock that was broken off comes back as a refusal, so this line appears only
    // when the queue was really looked at.
    if (all && report.resent.empty() && report.refused.empty())
        machine.writeOutput("no failed or not-forwarded fax to resend\n");
    // One refusal is enough for exit code 1, even when other faxes were resent.
    return report.refused.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    bool json = false;
    bool all = false;
    std::string command = "list";
    std::vector<std::string> names;
    // The index matters because a command word counts only in first place: in "--json list" the
    // word list is taken as a name, and then refused.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--json")
            json = true;
        else if (arg == "--all-failed")
            all = true;
        else if (i == 0 && (arg == "list" || arg == "resend"))
            command = arg;
        else if (!arg.empty() && arg[0] == '-')
            return misused("unknown option " + arg);
        else
            names.push_back(arg);
    }
    if (command == "list" && (all || !names.empty()))
        return misused("list takes no names (resend NAME puts a fax back in the queue)");
    if (command == "resend" && json) return misused("resend takes no --json");
    // The two sides are equal when both or neither are given. For a bare "resend" both are false,
    // for "resend --all-failed NAME" both are true; each is refused.
    if (command == "resend" && all == !names.empty())
        return misused(all ? "resend takes either NAME or --all-failed, not both"
                           : "resend needs the NAME of a failed or not-forwarded fax");
    // Only resend can get here with names, as list has refused them above.
    if (names.size() > 1) return misused("resend takes one NAME");

    std::string error;
    const auto machine = host::PosixMachine::create(error);
    if (!machine) {
        std::fprintf(stderr, "tolvane-queue: %s\n", error.c_str());
        return 1;
    }
    try {
        // The name is empty only with --all-failed, where resend does not look at it.
        return command == "list" ? list(*machine, json)
                                 : resend(*machine, names.empty() ? "" : names.front(), all);
    } catch (const failure::Failure& failed) {
        machine->writeDiagnostic(host::dospath::printable(
            failure::diagnosticLine("tolvane-queue", failed.kind, failed.detail)));
    } catch (const std::bad_alloc&) {
        tell(*machine, "out of memory");
    }
    // Both handlers come down to here, so a failure they report ends with 1, as a refusal does.
    return 1;
}
