// tolvane-report over an activity log of 100,000 lines: read from its file,
// summed up, the report and the chart made, as the program does. The log
// holds every form over 200 days: mostly faxes screened out or forwarded
// from a few hundred senders, held faxes and their sending from the queue,
// failed sendings, a failure message now and then.
#include "host/host_process.h"
#include "output/activity_log.h"
#include "report/activity.h"
#include "report/report_text.h"
#include "report/station_log.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace {

using namespace tolvane;
namespace text = output::logtext;

// At 500 lines a day in makeLog, this count gives 200 days; the "lines" counter reports it too.
constexpr int logLines = 100000;

// Keeps the last two digits, so 7 gives "07" and 123 gives "23"; value must not be negative. The
// first digit is made a string because two chars would add up as integers.
std::string twoDigits(int value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
           static_cast<char>('0' + value % 10);
}

std::string makeLog() {
    std::string log;
    report::Day day{2026, 6, 1};
    for (int line = 0; line < logLines; ++line) {
        if (line > 0 && line % 500 == 0) day = report::nextDay(day);
        const int second = line % 86400;
        const std::string clock = twoDigits(second / 3600) + ':' + twoDigits(second / 60 % 60) +
                                  ':' + twoDigits(second % 60);
        const std::string date = report::dayText(day);
        const std::string fax = "FAX" + std::to_string(1000 + line % 9000) + ".FAX";
        // The product peaks near 792 million, within a 32-bit int. Only lines ending in 0 to 6 use
        // the sender, so 280 of the 400 numbers reach the log.
        const std::string sender = "+1 555 " + std::to_string(1000 + (line * 7919) % 400);
        const std::string received =
            std::string(text::received) + fax + std::string(text::receivedAt) + clock +
            std::string(text::receivedOn) + date + std::string(text::receivedFrom) + sender;
        const std::string queued =
            std::string(text::fax) + "Q" + std::to_string(line % 9999) + ".REC";
        const std::string at =
            std::string(text::clockAt) + clock + std::string(text::clockOn) + date;
        // The last digit of the line number picks the form, which fixes the mix: of every ten
        // lines three are not forwarded, three forwarded, and one each for the other cases.
        switch (line % 10) {
        case 0:
        case 1:
        case 2:
            log += received + std::string(text::notForwarded);
            break;
        case 3:
        case 4:
        case 5:
            log += received + std::string(text::forwarded);
            break;
        case 6:
            log += received + std::string(text::forwardFailed) + "3";
            break;
        case 7:
            log += std::string(text::fax) + fax + "  " + std::string(text::heldUntil) + "07:00:00";
            break;
        case 8:
            log += queued + std::string(text::sentTo) + "5551234" + at;
            break;
        default:
            log += line % 1000 == 999
                       ? std::string("Disk Full......Free some disk space")
                       : queued + std::string(text::keptAs) + "Q" + std::to_string(line % 9999) +
                             ".B07" + std::string(text::errorLevel) + "2" + at;
        }
        log += "\r\n";
    }
    return log;
}

// An empty error means the log is ready to read; folder and path are filled as far as the making
// got, for main to clean up.
struct LogFile {
    std::string folder;
    std::string path;
    std::string error;
};

LogFile& logFile() {
    // Runs once, on the first call, so repeated runs of the benchmark share one log.
    static LogFile file = [] {
        LogFile made;
        const std::optional<std::string> folder = host::process::makeTemporaryFolder();
        if (!folder) {
            made.error = "no temporary folder";
            return made;
        }
        made.folder = *folder;
        // Set before the write, so that main can remove even a partly written log.
        made.path = *folder + "/TOLVANE.LOG";
        if (!host::process::appendFile(made.path, makeLog())) made.error = "cannot write the log";
        return made;
    }();
    return file;
}

void BM_Report100000Lines(benchmark::State& state) {
    // Fetched ahead of the loop, which keeps making the log out of the measured time.
    const LogFile& file = logFile();
    if (!file.error.empty()) {
        state.SkipWithError(file.error.c_str());
        return;
    }
    std::size_t made = 0;
    std::size_t unread = 0;
    for (auto _ : state) {
        std::string error;
        const std::optional<report::LogText> log = report::readLogFile(file.path, error);
        if (!log) {
            state.SkipWithError(error.c_str());
            return;
        }
        const report::Summary summary = report::summarize(log->bytes);
        unread = summary.unread.size();
        // Adding up the sizes gives DoNotOptimize a value that depends on both texts.
        made += report::formatReport(summary, log->where, std::nullopt).size();
        made += report::chartSvg(summary, std::nullopt, log->where).size();
        benchmark::DoNotOptimize(made);
    }
    // Every line of the log is of a form: none left unread.
    state.counters["unread"] = static_cast<double>(unread);
    state.counters["lines"] = logLines;
}

BENCHMARK(BM_Report100000Lines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If a filter left the benchmark out, this call makes the log, and it is removed at once.
    const LogFile& file = logFile();
    // The file goes first, leaving the folder empty for its own removal.
    if (!file.path.empty()) host::process::removeEntry(file.path);
    if (!file.folder.empty()) host::process::removeEntry(file.folder);
    return 0;
}
