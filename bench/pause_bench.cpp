// The pause on the real POSIX machine, run in a child whose controlling
// terminal is a pseudo-terminal (the parent plays the user at the master):
//
// - BM_PauseCpu: the CPU time (user + system) that a 3-second pause
//   (55 ticks) costs, with no key; the goal is under 5 ms.
// - BM_PauseCpuKeysTypedAhead: the same with a key already waiting when
//   the pause begins (the pause then looks in 10 ms steps).
// - BM_KeyToEnd: the delay from a key typed at the terminal to the end of
//   the pause; the goal is a median under 10 ms. BM_KeyToEndKeysTypedAhead:
//   the same with a key already waiting.
//
// The manual time of each iteration is the pause's wall time (or the
// delay); the counters carry the figures.
#include "host/posix_machine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using tolvane::host::PosixMachine;

std::int64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::int64_t cpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_usec * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

struct Command {
    std::uint32_t ticks = 55;
    int typedAhead = 0; // bytes the parent types before the pause
};

struct Result {
    std::int64_t began = 0;
    std::int64_t ended = 0;
    std::int64_t cpu = 0;
    int keyEnded = 0;
};

bool readAll(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size) == static_cast<ssize_t>(size);
}

int pending() {
    int count = 0;
    ioctl(0, FIONREAD, &count);
    return count;
}

// The child: takes the keyboard, then pauses as the parent asks.
[[noreturn]] void serve(int commands, int results) {
    std::string error;
    auto machine = PosixMachine::create(error);
    if (!machine) _exit(90);
    machine->takeKeyboard();
    Command command;
    while (readAll(commands, &command, sizeof command)) {
        const char ready = 1;
        writeAll(results, &ready, 1); // the parent types ahead now, if it is to
        while (pending() < command.typedAhead) {
            timespec step{0, 1'000'000};
            nanosleep(&step, nullptr);
        }
        writeAll(results, &ready, 1); // the pause begins
        Result result;
        const std::int64_t cpuBefore = cpuNs();
        result.began = nowNs();
        result.keyEnded = machine->waitForKey(command.ticks) ? 1 : 0;
        result.ended = nowNs();
        result.cpu = cpuNs() - cpuBefore;
        machine->flushKeyboard();
        writeAll(results, &result, sizeof result);
    }
    machine->releaseKeyboard();
    _exit(0);
}

class Rig {
  public:
    Rig() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const std::string slave = ptsname(master_);
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            ::close(master_);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            setsid();
            const int fd = ::open(slave.c_str(), O_RDWR);
            ioctl(fd, TIOCSCTTY, 0);
            dup2(fd, 0);
            dup2(fd, 1);
            if (fd > 1) ::close(fd);
            unsetenv("DOSDRIVES");
            serve(toChild[0], fromChild[1]);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        commands_ = toChild[1];
        results_ = fromChild[0];
    }
    ~Rig() {
        if (commands_ >= 0) ::close(commands_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        if (results_ >= 0) ::close(results_);
        if (master_ >= 0) ::close(master_);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool ok() const { return pid_ > 0 && results_ >= 0; }

    // One pause; keyAfterMs >= 0 types a key that long after it began.
    // The time the key was typed goes to typedAt.
    bool pause(const Command& command, int keyAfterMs, Result& result, std::int64_t& typedAt) {
        char ready;
        if (!writeAll(commands_, &command, sizeof command) || !readAll(results_, &ready, 1))
            return false;
        for (int i = 0; i < command.typedAhead; ++i)
            writeAll(master_, "a", 1);
        if (!readAll(results_, &ready, 1)) return false;
        if (keyAfterMs >= 0) {
            timespec wait{keyAfterMs / 1000, (keyAfterMs % 1000) * 1'000'000L};
            nanosleep(&wait, nullptr);
            typedAt = nowNs();
            writeAll(master_, "k", 1);
        }
        drainScreen();
        return readAll(results_, &result, sizeof result);
    }

  private:
    void drainScreen() {
        char buffer[256];
        pollfd in{master_, POLLIN, 0};
        while (poll(&in, 1, 0) > 0 && ::read(master_, buffer, sizeof buffer) > 0) {
        }
    }

    int master_ = -1;
    pid_t pid_ = -1;
    int commands_ = -1;
    int results_ = -1;
};

Rig& rig() {
    static Rig instance;
    return instance;
}

void pauseCpu(benchmark::State& state, int typedAhead) {
    Rig& r = rig();
    if (!r.ok()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    double cpuMs = 0;
    double maxCpuMs = 0;
    for (auto _ : state) {
        Result result;
        std::int64_t typedAt = 0;
        if (!r.pause(Command{55, typedAhead}, -1, result, typedAt)) {
            state.SkipWithError("the child stopped answering");
            return;
        }
        state.SetIterationTime(static_cast<double>(result.ended - result.began) / 1e9);
        cpuMs += static_cast<double>(result.cpu) / 1e6;
        maxCpuMs = std::max(maxCpuMs, static_cast<double>(result.cpu) / 1e6);
    }
    state.counters["cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
    state.counters["cpu_ms_max"] = maxCpuMs;
}

void BM_PauseCpu(benchmark::State& state) {
    pauseCpu(state, 0);
}

void BM_PauseCpuKeysTypedAhead(benchmark::State& state) {
    pauseCpu(state, 1);
}

void keyToEnd(benchmark::State& state, int typedAhead) {
    Rig& r = rig();
    if (!r.ok()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    std::vector<double> delays;
    for (auto _ : state) {
        Result result;
        std::int64_t typedAt = 0;
        if (!r.pause(Command{55, typedAhead}, 100, result, typedAt) || !result.keyEnded) {
            state.SkipWithError("the key did not end the pause");
            return;
        }
        const double delay = static_cast<double>(result.ended - typedAt) / 1e9;
        state.SetIterationTime(delay);
        delays.push_back(delay * 1e3);
    }
    std::sort(delays.begin(), delays.end());
    state.counters["median_ms"] = delays[delays.size() / 2];
    state.counters["max_ms"] = delays.back();
}

void BM_KeyToEnd(benchmark::State& state) {
    keyToEnd(state, 0);
}

void BM_KeyToEndKeysTypedAhead(benchmark::State& state) {
    keyToEnd(state, 1);
}

BENCHMARK(BM_PauseCpu)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PauseCpuKeysTypedAhead)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToEnd)->Iterations(30)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyToEndKeysTypedAhead)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
