// Helpers for the tests of the POSIX machine: a temporary folder that is
// removed afterwards, DOSDRIVES and the current directory restored, files
// with given permission bits, and children run on a pseudo-terminal.
#pragma once

#include "host/posix_machine.h"
#include "support/pseudo_terminal.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace posix_test {

inline std::int64_t nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

inline void sleepMs(int ms) {
    timespec t{ms / 1000, (ms % 1000) * 1'000'000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// A fresh folder under /tmp (with a long, mixed-case name, as a host's
// temporary folders have), DOSDRIVES and the working directory as they
// were put back at the end.
class TempFolder {
  public:
    TempFolder() {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) cwd_ = cwd;
        if (const char* drives = std::getenv("DOSDRIVES")) drives_ = drives;
        hadDrives_ = std::getenv("DOSDRIVES") != nullptr;
    }
    ~TempFolder() {
        if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) {
        }
        if (hadDrives_)
            setenv("DOSDRIVES", drives_.c_str(), 1);
        else
            unsetenv("DOSDRIVES");
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rest) const { return path_ + "/" + rest; }

    void makeFolder(const std::string& rest) const { mkdir((*this / rest).c_str(), 0755); }
    void writeFile(const std::string& rest, const std::string& bytes, mode_t mode = 0644) const {
        std::ofstream(*this / rest, std::ios::binary) << bytes;
        chmod((*this / rest).c_str(), mode);
    }
    bool exists(const std::string& rest) const {
        struct stat st {};
        return lstat((*this / rest).c_str(), &st) == 0;
    }
    std::string contents(const std::string& rest) const {
        std::ifstream in(*this / rest, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    tolvane::test::TempFolder folder_{"tolvane-Posix-", "/tmp"}; // removed last
    std::string path_ = folder_.path().string();
    std::string cwd_;
    std::string drives_;
    bool hadDrives_ = false;
};

// A machine made after DOSDRIVES is set and the working directory changed.
inline std::unique_ptr<tolvane::host::PosixMachine> machineIn(const std::string& cwd,
                                                              const std::string& drives) {
    if (chdir(cwd.c_str()) != 0) ADD_FAILURE() << "chdir " << cwd;
    setenv("DOSDRIVES", drives.c_str(), 1);
    std::string error;
    auto machine = tolvane::host::PosixMachine::create(error);
    if (!machine) ADD_FAILURE() << error;
    return machine;
}

// Runs a body in a forked child and gives its exit status: the body's
// answer (0 for success, another number naming what went wrong), or
// 128 + the signal that ended it.
inline int inChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What a child on a pseudo-terminal reports back.
struct Report {
    std::int64_t began = 0; // monotonic ns when the wait began
    std::int64_t ended = 0; // ... and ended
    int result = -1;        // the machine's answer (0/1)
    int pending = -1;       // bytes waiting on the terminal afterwards
    int extra = -1;         // a further finding of the test
};

// A child whose controlling terminal is a fresh pseudo-terminal (a new
// session; stdin and stdout on the slave). The parent holds the master.
class PtyChild {
  public:
    // The body gets the write end of the report pipe; it writes a byte
    // there when it is ready (signal()), then a Report.
    explicit PtyChild(const std::function<void(int)>& body, bool terminal = true) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        if (terminal) {
            const int errors = dup(2); // the child's standard error stays the test's
            try {
                pid_ = tolvane::test::forkOnTerminal(master_);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "no pseudo-terminal: " << e.what();
            }
            if (pid_ == 0) dup2(errors, 2);
            ::close(errors);
        } else {
            pid_ = fork();
            if (pid_ == 0) {
                setsid();
                const int fd = ::open("/dev/null", O_RDWR);
                dup2(fd, 0);
                dup2(fd, 1);
                if (fd > 1) ::close(fd);
            }
        }
        if (pid_ < 0) {
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
            return;
        }
        if (pid_ == 0) {
            ::close(pipeEnds[0]);
            unsetenv("DOSDRIVES");
            body(pipeEnds[1]);
            _exit(0);
        }
        ::close(pipeEnds[1]);
        reports_ = pipeEnds[0];
    }
    ~PtyChild() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (master_ >= 0) ::close(master_);
        if (reports_ >= 0) ::close(reports_);
    }
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    pid_t pid() const { return pid_; }
    int master() const { return master_; }

    // Waits (up to 10 s) for the child's ready byte.
    bool awaitReady() {
        char byte;
        return readAll(&byte, 1);
    }
    // Waits (up to 10 s) for the child's report.
    bool awaitReport(Report& report) { return readAll(&report, sizeof report); }

    // Writes bytes to the terminal as if typed; the time of the write.
    std::int64_t type(const std::string& bytes) {
        const std::int64_t at = nowNs();
        if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            ADD_FAILURE() << "write to the terminal";
        return at;
    }

    // Reads what the child wrote to its terminal, for up to `ms`.
    std::string screen(int ms) {
        std::string out;
        const std::int64_t end = nowNs() + ms * 1'000'000LL;
        while (nowNs() < end) {
            pollfd in{master_, POLLIN, 0};
            if (poll(&in, 1, 10) > 0) {
                char buffer[256];
                const ssize_t got = ::read(master_, buffer, sizeof buffer);
                if (got <= 0) break;
                out.append(buffer, static_cast<std::size_t>(got));
            }
        }
        return out;
    }

    static void signal(int out) {
        const char byte = 1;
        if (::write(out, &byte, 1) != 1) _exit(99);
    }
    static void send(int out, const Report& report) {
        if (::write(out, &report, sizeof report) != sizeof report) _exit(99);
    }

  private:
    bool readAll(void* data, std::size_t size) {
        auto* bytes = static_cast<char*>(data);
        std::size_t got = 0;
        const std::int64_t end = nowNs() + 10'000'000'000LL;
        while (got < size && nowNs() < end) {
            pollfd in{reports_, POLLIN, 0};
            if (poll(&in, 1, 100) <= 0) continue;
            const ssize_t n = ::read(reports_, bytes + got, size - got);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return got == size;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    int reports_ = -1;
};

// Bytes waiting on a terminal's input queue.
inline int pendingOn(int fd) {
    int count = -1;
    ioctl(fd, FIONREAD, &count);
    return count;
}

} // namespace posix_test
