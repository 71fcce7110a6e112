// tolvane-report: the activity log summed up by day, with the senders
// screened out most and the unlisted senders seen most; optionally a chart
// of the last 30 days. Changes nothing but the chart it is asked for. See
// doc/tolvane-report.1.
#include "host/host_process.h"
#include "host/posix_machine.h"
#include "hylafax/hook_log.h"
#include "report/activity.h"
#include "report/command_line.h"
#include "report/report_text.h"
#include "report/station_log.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "tolvane-report: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tolvane;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    const std::optional<report::Arguments> parsed = report::parseArguments(arguments, error);
    if (!parsed) {
        std::fprintf(stderr, "tolvane-report: %s\n%s", error.c_str(), report::usage);
        return 2;
    }
    if (parsed->help) {
        std::fputs(report::usage, stdout);
        return 0;
    }

    std::optional<report::LogText> log;
    if (parsed->log) {
        log = report::readLogFile(*parsed->log, error);
    } else {
        const std::unique_ptr<host::PosixMachine> machine = host::PosixMachine::create(error);
        if (!machine) return fail(error);
        log = report::readStationLog(*machine, error);
    }
    if (!log) return fail(error);

    // The calls refused before they were answered, and the senders of held
    // faxes, from the receive hook's LOG: the one given, else the one its
    // settings name, when there are any.
    std::optional<report::Refusals> refusals;
    std::optional<report::HeldSenders> held;
    if (parsed->hookLog) {
        const std::optional<std::string> bytes = host::process::readFile(*parsed->hookLog);
        if (!bytes)
            return fail("cannot read the receive hook's LOG " + *parsed->hookLog + ": " +
                        host::process::lastErrorText());
        refusals = report::summarizeRefusals(*bytes, {parsed->since, 10});
        refusals->where = *parsed->hookLog;
        held = report::heldSenders(*bytes);
    } else if (const hylafax::HookLogText hookLog = hylafax::readHookLog();
               !hookLog.path.empty() || !hookLog.note.empty()) {
        refusals.emplace();
        if (hookLog.text) {
            *refusals = report::summarizeRefusals(*hookLog.text, {parsed->since, 10});
            held = report::heldSenders(*hookLog.text);
        }
        refusals->where = hookLog.path;
        refusals->note = hookLog.note;
    }
    const report::Summary summary =
        report::summarize(log->bytes, {parsed->since, 10, held ? &*held : nullptr});
    std::string text =
        report::formatReport(summary, log->where, parsed->since, refusals ? &*refusals : nullptr);
    int exitCode = 0;
    if (parsed->svg) {
        const std::string svg =
            report::chartSvg(summary, parsed->since, "TOLVANE activity: " + log->where);
        if (report::writeChart(*parsed->svg, svg, error)) {
            text += "\nChart of " +
                    std::to_string(report::chartDays(summary, parsed->since).size()) +
                    " days: " + *parsed->svg + '\n';
        } else {
            exitCode = fail(error);
        }
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? exitCode : 1;
}
