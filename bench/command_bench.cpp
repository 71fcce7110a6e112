// runCommand on the real POSIX machine against the same interpreter started
// directly. The script BG.BAT holds one line, BGFAX /SEND FAX1.FAX 5551234,
// in a temporary station folder that is drive C and the current directory.
//
// - BM_RunCommandVsDirect: each iteration runs the script once through
//   host::runCommand (keyboard handed back and taken again, COMSPEC looked
//   up, the program path resolved, posix_spawn, waitpid) and once by a bare
//   posix_spawn of tolvane-command with "/C" "BG.BAT" and a waitpid, in
//   alternating order so that drift hits both alike. The fax line's
//   transcript and copies are cleared between runs, so that every run does
//   the same work. The goal: runCommand at most 1.2 times the direct start.
//   The manual time is the runCommand time; the counters carry both means,
//   both medians and their ratio.
// - BM_DirectStart / BM_RunCommand: the two alone, for the usual figures.
#include "host/posix_machine.h"
#include "host/run_command.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tolvane::host::PosixMachine;

std::int64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The station: a temporary folder as drive C, made the current directory
// before the machine reads it; COMSPEC and PATH point into the build.
struct Station {
    fs::path root;
    std::string interpreter = std::string(TOLVANE_BUILD_DIR) + "/tolvane-command";
    std::unique_ptr<PosixMachine> machine;
    std::string error;

    Station() {
        std::string pattern = (fs::temp_directory_path() / "tolvane-command-bench.XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            error = "cannot make a temporary folder";
            return;
        }
        root = pattern;
        writeFile(root / "BG.BAT", "BGFAX /SEND FAX1.FAX 5551234\r\n");
        writeFile(root / "FAX1.FAX", "a fax of a few bytes\r\n");
        if (chdir(root.c_str()) != 0) {
            error = "cannot change to the station folder";
            return;
        }
        setenv("DOSDRIVES", ("C=" + root.string()).c_str(), 1);
        setenv("COMSPEC", interpreter.c_str(), 1);
        const char* path = std::getenv("PATH");
        setenv("PATH",
               (std::string(TOLVANE_BUILD_DIR) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        unsetenv("BGFAX_OUTCOMES");
        unsetenv("BGFAX_HOME");
        machine = PosixMachine::create(error);
    }
    ~Station() {
        // runCommand takes the keyboard again after each run; a terminal
        // goes back to the mode it had.
        if (machine) machine->releaseKeyboard();
        machine.reset();
        if (!root.empty()) {
            std::error_code ignored;
            fs::current_path(root.parent_path(), ignored);
            fs::remove_all(root, ignored);
        }
    }
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Everything but the script and the fax goes: the transcript and the
    // copies of what was sent.
    void reset() const {
        for (const auto& entry : fs::directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (name != "BG.BAT" && name != "FAX1.FAX") fs::remove_all(entry.path());
        }
    }

    // The interpreter started by hand, as a shell would: nanoseconds.
    std::int64_t direct() const {
        std::string program = interpreter;
        std::string c = "/C";
        std::string script = "BG.BAT";
        char* argv[] = {program.data(), c.data(), script.data(), nullptr};
        const std::int64_t start = nowNs();
        pid_t child = -1;
        if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
        }
        return nowNs() - start;
    }

    std::int64_t throughRunCommand() const {
        const std::int64_t start = nowNs();
        tolvane::host::runCommand(*machine, "BG.BAT");
        return nowNs() - start;
    }
};

Station& station() {
    static Station instance;
    return instance;
}

// The output of the interpreter and the fax line would mix into the
// benchmark's table: standard output goes to /dev/null for the runs.
class QuietOutput {
  public:
    QuietOutput() {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        ::close(null);
    }
    ~QuietOutput() {
        dup2(saved_, 1);
        ::close(saved_);
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

  private:
    int saved_ = -1;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / static_cast<double>(values.size());
}

bool ready(benchmark::State& state, Station& s) {
    if (s.machine) return true;
    state.SkipWithError(s.error.c_str());
    return false;
}

void BM_RunCommandVsDirect(benchmark::State& state) {
    Station& s = station();
    if (!ready(state, s)) return;
    std::vector<double> viaRunCommand;
    std::vector<double> viaDirect;
    bool directFirst = false;
    for (auto _ : state) {
        std::int64_t command = 0;
        std::int64_t direct = 0;
        {
            QuietOutput quiet;
            for (int turn = 0; turn < 2; ++turn) {
                s.reset();
                if ((turn == 0) == directFirst)
                    direct = s.direct();
                else
                    command = s.throughRunCommand();
            }
        }
        directFirst = !directFirst;
        if (direct < 0) {
            state.SkipWithError("posix_spawn of tolvane-command refused");
            return;
        }
        state.SetIterationTime(static_cast<double>(command) / 1e9);
        viaRunCommand.push_back(static_cast<double>(command) / 1e6);
        viaDirect.push_back(static_cast<double>(direct) / 1e6);
    }
    s.reset();
    state.counters["runCommand_ms"] = mean(viaRunCommand);
    state.counters["direct_ms"] = mean(viaDirect);
    state.counters["runCommand_med_ms"] = median(viaRunCommand);
    state.counters["direct_med_ms"] = median(viaDirect);
    state.counters["ratio"] = mean(viaRunCommand) / mean(viaDirect);
    state.counters["ratio_med"] = median(viaRunCommand) / median(viaDirect);
}

// One way of starting the script alone, each run timed by hand.
void timeEach(benchmark::State& state, std::int64_t (Station::*start)() const) {
    Station& s = station();
    if (!ready(state, s)) return;
    for (auto _ : state) {
        std::int64_t elapsed = 0;
        {
            QuietOutput quiet;
            s.reset();
            elapsed = (s.*start)();
        }
        state.SetIterationTime(static_cast<double>(elapsed) / 1e9);
    }
    s.reset();
}

void BM_DirectStart(benchmark::State& state) {
    timeEach(state, &Station::direct);
}

void BM_RunCommand(benchmark::State& state) {
    timeEach(state, &Station::throughRunCommand);
}

BENCHMARK(BM_RunCommandVsDirect)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectStart)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunCommand)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
