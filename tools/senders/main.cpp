// tolvane-senders: run in a station's start-up folder, as tolvane would be,
// it lists the sender list with what each entry screened out, and adds and
// removes entries, keeping the list's form and writing it whole under the
// station's lock. Exit code 0 when it did what it was asked, 1 when it
// refused, failed or found an entry to remove missing (the reason on
// standard error), 2 for arguments it does not take. See
// doc/tolvane-senders.1.
#include "failure/failure.h"
#include "host/dos_path.h"
#include "host/posix_machine.h"
#include "senders/station_senders.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace tolvane;

constexpr const char* usage = "usage: tolvane-senders [list]\n"
                              "       tolvane-senders add ID... [--from FAXNAME]...\n"
                              "       tolvane-senders remove ID...\n";

int misused(const std::string& why) {
    std::fprintf(stderr, "tolvane-senders: %s\n%s", why.c_str(), usage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string command = "list";
    std::vector<std::string> ids;
    std::vector<std::string> fromFaxes;
    bool options = true; // "--" ends them: an identifier may begin with "-"
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && (arg == "--help" || arg == "-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (i == 0 && (arg == "list" || arg == "add" || arg == "remove")) {
            command = arg;
        } else if (i == 0) {
            return misused("unknown command " + arg);
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--from") {
            if (i + 1 == args.size()) return misused("--from needs the FAXNAME of a received fax");
            fromFaxes.push_back(args[++i]);
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return misused("unknown option " + arg + " (put -- before an ID that begins with -)");
        } else {
            ids.push_back(arg);
        }
    }
    if (command == "list" && (!ids.empty() || !fromFaxes.empty()))
        return misused("list takes no IDs");
    if (command == "remove" && !fromFaxes.empty()) return misused("remove takes no --from");
    if (command != "list" && ids.empty() && fromFaxes.empty())
        return misused(command + " needs at least one ID");

    std::string error;
    const auto machine = host::PosixMachine::create(error);
    if (!machine) {
        std::fprintf(stderr, "tolvane-senders: %s\n", error.c_str());
        return 1;
    }
    try {
        const senders::Result result = command == "list" ? senders::listSenders(*machine)
                                       : command == "add"
                                           ? senders::addSenders(*machine, ids, fromFaxes)
                                           : senders::removeSenders(*machine, ids);
        for (const std::string& line : result.output)
            machine->writeOutput(line + "\n");
        for (const std::string& line : result.errors)
            machine->writeDiagnostic(host::dospath::printable("tolvane-senders: " + line));
        return result.exitCode;
    } catch (const failure::Failure& failed) {
        machine->writeDiagnostic(host::dospath::printable(
            failure::diagnosticLine("tolvane-senders", failed.kind, failed.detail)));
    } catch (const std::bad_alloc&) {
        machine->writeDiagnostic("tolvane-senders: out of memory");
    }
    return 1;
}
