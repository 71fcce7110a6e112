// The keyboard, the break key and the screen on the POSIX machine.
//
// The keyboard is the controlling terminal. While the program holds it, it
// is in non-canonical mode without echo, and SIGINT (Ctrl+C, or kill -INT)
// is the break key: its handler notes the request and wakes a waiting pause
// through a pipe. A pause never reads the terminal: it watches for bytes
// beyond those already waiting when it began, so the key that ends it stays
// for the shell.
#include "host/posix_state.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <string>
#ifdef __linux__
#include <sys/epoll.h>
#endif
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

namespace tolvane::host {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the break note is set in a handler");

std::atomic<bool> breakNoted{false};
// The wake-up pipe, one per process, open for the process's lifetime, so
// that the handler never writes to a descriptor being closed.
int wakeRead = -1;
int wakeWrite = -1;
// From the first takeKeyboard() to the end of the process every SIGINT is a
// break request: also while the keyboard is handed back around a command,
// once one is pending, and after the run's end. None ends the process, so
// none can come between a sending and its account. (A command gets the
// start-up dispositions through execute(); while it runs this process
// ignores SIGINT.) The handler and the wake-up pipe live as long as the
// process.
bool interruptCaught = false;

extern "C" void onInterrupt(int) {
    const int saved = errno;
    breakNoted.store(true);
    const char byte = 1;
    const ssize_t put = ::write(wakeWrite, &byte, 1); // a full pipe wakes just as well
    (void)put;
    errno = saved;
}

// What a signal that ends the process puts back first: bytes for the
// screen and the terminal's mode. Changed only with those signals blocked,
// read only by their handler.
struct EndingRestore {
    char bytes[64];
    std::size_t length = 0;
    int terminal = -1; // the keyboard whose mode is to go back, or -1
    termios mode{};
};
EndingRestore endingRestore;

constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

// Runs a change of the restore with the ending signals held back.
template <typename Change> void changeRestore(Change change) {
    sigset_t ending;
    sigset_t before;
    sigemptyset(&ending);
    for (int number : endingSignals)
        sigaddset(&ending, number);
    sigprocmask(SIG_BLOCK, &ending, &before);
    change(endingRestore);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

extern "C" void onEndingSignal(int number) {
    const int saved = errno;
    const EndingRestore& restore = endingRestore;
    std::size_t sent = 0;
    while (sent < restore.length) {
        const ssize_t put = ::write(STDOUT_FILENO, restore.bytes + sent, restore.length - sent);
        if (put <= 0 && errno != EINTR) break;
        if (put > 0) sent += static_cast<std::size_t>(put);
    }
    // In the background the mode is not ours to change (and the change
    // would stop the process with SIGTTOU).
    if (restore.terminal >= 0 && tcgetpgrp(restore.terminal) == getpgrp())
        tcsetattr(restore.terminal, TCSANOW, &restore.mode);
    // Then the signal takes its course: it is held back while this handler
    // runs and ends the process as soon as the handler returns.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(number, &byDefault, nullptr);
    raise(number);
    errno = saved;
}

void makeWakePipe() {
    if (wakeRead >= 0) return;
    int ends[2];
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
#else
    if (pipe(ends) != 0) return;
    for (int fd : ends) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
#endif
    wakeRead = ends[0];
    wakeWrite = ends[1];
}

void drainWakePipe() {
    char bytes[64];
    while (wakeRead >= 0 && ::read(wakeRead, bytes, sizeof bytes) > 0) {
    }
}

// Bytes waiting in the terminal's input queue.
int pendingBytes(int fd) {
    int count = 0;
    if (ioctl(fd, FIONREAD, &count) != 0) return 0;
    return count;
}

bool isForeground(int fd) {
    return tcgetpgrp(fd) == getpgrp();
}

timespec duration(std::int64_t nanoseconds) {
    if (nanoseconds < 0) nanoseconds = 0;
    return timespec{static_cast<time_t>(nanoseconds / 1'000'000'000),
                    static_cast<long>(nanoseconds % 1'000'000'000)};
}

// Waits on the descriptors until one is readable or the nanoseconds have
// passed (no limit when negative). The count of ready descriptors, 0 at the
// limit, -1 when a signal came.
int waitReadable(pollfd* fds, nfds_t count, std::int64_t nanoseconds) {
    const timespec limit = duration(nanoseconds);
    return ppoll(fds, count, nanoseconds < 0 ? nullptr : &limit, nullptr);
}

// Growth of a terminal's input queue while bytes already wait in it: the
// terminal is readable all along then, so its readiness says nothing. On
// Linux an edge-triggered epoll reports each arrival (with a check every
// quarter second besides); elsewhere the queue is looked at every 10 ms.
class QueueWatch {
  public:
    QueueWatch() = default;
    ~QueueWatch() { stop(); }
    QueueWatch(const QueueWatch&) = delete;
    QueueWatch& operator=(const QueueWatch&) = delete;

    void start(int terminal) {
        if (started_) return;
        started_ = true;
#ifdef __linux__
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        if (epoll_ < 0) return;
        epoll_event arrival{};
        arrival.events = EPOLLIN | EPOLLET;
        arrival.data.fd = terminal;
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.fd = wakeRead;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, terminal, &arrival) != 0 ||
            epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeRead, &wake) != 0) {
            ::close(epoll_);
            epoll_ = -1;
        }
#else
        (void)terminal;
#endif
    }
    void stop() {
        if (epoll_ >= 0) ::close(epoll_);
        epoll_ = -1;
        started_ = false;
    }

    // Sleeps until the queue may have grown, a wake-up came, or at most the
    // nanoseconds have passed (no limit when negative). As waitReadable().
    int wait(std::int64_t nanoseconds) {
#ifdef __linux__
        if (epoll_ >= 0) {
            const std::int64_t limit = nanoseconds < 0 ? check : std::min(nanoseconds, check);
            epoll_event events[2];
            return epoll_wait(epoll_, events, 2, static_cast<int>((limit + 999'999) / 1'000'000));
        }
#endif
        pollfd wake{wakeRead, POLLIN, 0};
        return waitReadable(&wake, 1, nanoseconds < 0 ? step : std::min(nanoseconds, step));
    }

  private:
    static constexpr std::int64_t step = 10'000'000;
    static constexpr std::int64_t check = 250'000'000;
    int epoll_ = -1;
    bool started_ = false;
};

} // namespace

namespace posix {

void catchEndingSignals(TerminalState& terminal) {
    struct sigaction handler {};
    handler.sa_handler = onEndingSignal;
    sigemptyset(&handler.sa_mask);
    for (int number : endingSignals)
        sigaddset(&handler.sa_mask, number);
    handler.sa_flags = 0;
    for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
        struct sigaction& found = terminal.savedEnding[i];
        sigaction(endingSignals[i], nullptr, &found);
        // A signal ignored from the start (nohup) stays ignored.
        if (found.sa_handler == SIG_IGN) continue;
        sigaction(endingSignals[i], &handler, nullptr);
    }
    terminal.catchingEnding = true;
}

void releaseEndingSignals(TerminalState& terminal) {
    if (!terminal.catchingEnding) return;
    for (std::size_t i = 0; i < std::size(endingSignals); ++i)
        sigaction(endingSignals[i], &terminal.savedEnding[i], nullptr);
    // Only this thread changes the restore, so it may look at it without
    // holding the signals back.
    if (endingRestore.length != 0 || endingRestore.terminal >= 0)
        changeRestore([](EndingRestore& restore) {
            restore.length = 0;
            restore.terminal = -1;
        });
    terminal.catchingEnding = false;
}

bool breakPending() {
    return breakNoted.load();
}

void openKeyboard(TerminalState& terminal) {
    makeWakePipe();
    if (isatty(STDIN_FILENO)) {
        terminal.keyboard = STDIN_FILENO;
        return;
    }
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    if (!isatty(fd)) {
        ::close(fd);
        return;
    }
    terminal.keyboard = fd;
    terminal.ownKeyboard = true;
}

void closeKeyboard(TerminalState& terminal) {
    if (terminal.ownKeyboard) ::close(terminal.keyboard);
    terminal.keyboard = -1;
    terminal.ownKeyboard = false;
}

} // namespace posix

bool PosixMachine::stdinIsConsole() {
    return isatty(STDIN_FILENO) == 1;
}

bool PosixMachine::stdoutIsConsole() {
    return isatty(STDOUT_FILENO) == 1;
}

void PosixMachine::takeKeyboard() {
    posix::TerminalState& t = state_->terminal;
    if (t.taken) return;
    const int fd = t.keyboard;
    // A process in the background leaves the terminal's mode alone (the
    // change would stop it with SIGTTOU).
    if (fd >= 0 && isForeground(fd)) {
        termios mode{};
        if (tcgetattr(fd, &mode) == 0) {
            if (!t.haveSavedMode) {
                t.savedMode = mode;
                t.haveSavedMode = true;
            }
            mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            mode.c_lflag |= ISIG; // Ctrl+C still raises SIGINT
            mode.c_cc[VMIN] = 1;
            mode.c_cc[VTIME] = 0;
            tcsetattr(fd, TCSANOW, &mode); // keys typed ahead stay queued
            changeRestore([&t, fd](EndingRestore& restore) {
                restore.terminal = fd;
                restore.mode = t.savedMode;
            });
        }
    }
    if (!interruptCaught) {
        struct sigaction handler {};
        handler.sa_handler = onInterrupt;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = 0; // no SA_RESTART: a blocked call ends with EINTR
        sigaction(SIGINT, &handler, nullptr);
        interruptCaught = true;
    }
    t.taken = true;
}

void PosixMachine::releaseKeyboard() {
    posix::sendGathered(*state_);
    posix::TerminalState& t = state_->terminal;
    if (!t.taken) return;
    if (t.keyboard >= 0 && t.haveSavedMode && isForeground(t.keyboard))
        tcsetattr(t.keyboard, TCSANOW, &t.savedMode);
    if (endingRestore.terminal >= 0)
        changeRestore([](EndingRestore& restore) { restore.terminal = -1; });
    // SIGINT stays a break request (see interruptCaught).
    t.taken = false;
}

bool PosixMachine::takeBreakRequest() {
    const bool noted = breakNoted.exchange(false);
    if (noted) drainWakePipe();
    return noted;
}

void PosixMachine::flushKeyboard() {
    if (state_->terminal.keyboard >= 0) tcflush(state_->terminal.keyboard, TCIFLUSH);
}

bool PosixMachine::waitForKey(std::optional<std::uint32_t> ticks) {
    posix::sendGathered(*state_);
    state_->cache.timePassed();
    if (breakNoted.load()) return true;
    const int fd = state_->terminal.keyboard;
    const std::int64_t start = posix::monotonicNanoseconds();
    // 18.2 ticks a second: a tick is 10/182 of a second.
    const std::int64_t deadline =
        ticks ? start + static_cast<std::int64_t>(*ticks) * 10'000'000'000 / 182 : -1;
    const auto remaining = [deadline] {
        return deadline < 0 ? std::int64_t{-1}
                            : std::max<std::int64_t>(0, deadline - posix::monotonicNanoseconds());
    };

    // A key is a byte beyond those queued when the wait began. With none
    // queued, the terminal's readiness tells; with some, its growth.
    enum class Watch { none, readiness, growth };
    int waiting = fd >= 0 ? pendingBytes(fd) : 0;
    Watch watch = fd < 0 ? Watch::none : waiting == 0 ? Watch::readiness : Watch::growth;
    QueueWatch queue;

    for (;;) {
        if (breakNoted.load()) return true;
        const std::int64_t left = remaining();
        if (left == 0) return false;
        int ready;
        short terminal = 0;
        if (watch == Watch::growth) {
            queue.start(fd);
            ready = queue.wait(left);
        } else {
            pollfd fds[2] = {{wakeRead, POLLIN, 0}, {fd, POLLIN, 0}};
            ready = waitReadable(fds, watch == Watch::readiness ? 2 : 1, left);
            terminal = fds[1].revents;
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        drainWakePipe(); // a stale wake-up; the note itself is read above
        if (watch == Watch::none) continue;
        if (terminal & (POLLHUP | POLLERR | POLLNVAL)) {
            watch = Watch::none; // the terminal is gone: no more keys
            continue;
        }
        const int now = pendingBytes(fd);
        if (now > waiting) return true;
        waiting = now; // someone took bytes from the queue meanwhile
        if (watch == Watch::readiness && (terminal & POLLIN)) {
            watch = Watch::growth; // readable without a byte more (an end of file)
        } else if (watch == Watch::growth && now == 0) {
            watch = Watch::readiness;
            queue.stop();
        }
    }
}

void PosixMachine::readKey() {
    posix::sendGathered(*state_);
    const int fd = state_->terminal.keyboard;
    if (fd < 0) return; // no keyboard: no key will come
    char byte;
    for (;;) {
        const ssize_t got = ::read(fd, &byte, 1);
        if (got >= 0) return; // a key, or the terminal hung up
        if (errno != EINTR || breakNoted.load()) return;
    }
}

namespace {

// Writes bytes to standard output, all of them unless it refuses.
void writeScreen(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (put < 0 && errno == EAGAIN) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            poll(&out, 1, -1);
        } else {
            return; // the screen refuses: nothing to be done about it
        }
    }
}

} // namespace

namespace posix {

void sendGathered(MachineState& state) {
    if (state.gathered.empty()) return;
    writeScreen(state.gathered);
    state.gathered.clear();
}

} // namespace posix

void PosixMachine::gatherOutput() {
    state_->gathering = !stdoutIsConsole();
}

void PosixMachine::writeOutput(std::string_view bytes) {
    State& s = *state_;
    if (!s.gathering) return writeScreen(bytes);
    s.gathered += bytes;
    // A long stretch without a wait (a listing of a full folder) goes out
    // in pieces of this size.
    if (s.gathered.size() >= 16 * 1024) posix::sendGathered(s);
}

void PosixMachine::setTerminalRestore(std::string_view bytes) {
    changeRestore([bytes](EndingRestore& restore) {
        restore.length = std::min(bytes.size(), sizeof restore.bytes);
        std::copy_n(bytes.data(), restore.length, restore.bytes);
    });
}

void PosixMachine::writeDiagnostic(std::string_view line) {
    posix::sendGathered(*state_); // the screen's text comes first
    std::string text(line);
    text += '\n';
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t put = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (put > 0)
            rest.remove_prefix(static_cast<std::size_t>(put));
        else if (put < 0 && errno == EINTR)
            continue;
        else
            return; // nowhere to say it
    }
}

std::optional<CursorPosition> PosixMachine::queryCursor() {
    State& s = *state_;
    const int fd = s.terminal.keyboard;
    if (fd < 0 || !isatty(STDOUT_FILENO) || !isForeground(fd)) return std::nullopt;
    // Keys the user typed stand before the answer in the queue; reading
    // past them would lose them, so the console is not asked then.
    if (pendingBytes(fd) > 0) return std::nullopt;

    termios before{};
    if (tcgetattr(fd, &before) != 0) return std::nullopt;
    termios raw = before;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    const bool changed = (before.c_lflag & (ICANON | ECHO)) != 0;
    if (changed) tcsetattr(fd, TCSANOW, &raw);

    writeOutput("\x1b[6n");
    // The answer: ESC [ row ; column R.
    std::string answer;
    const std::int64_t deadline = posix::monotonicNanoseconds() + 200'000'000;
    while (answer.size() < 32 && (answer.empty() || answer.back() != 'R')) {
        const std::int64_t left = deadline - posix::monotonicNanoseconds();
        if (left <= 0) break;
        pollfd in{fd, POLLIN, 0};
        const int ready = waitReadable(&in, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char byte;
        if (::read(fd, &byte, 1) != 1) break;
        if (answer.empty() && byte != '\x1b') continue;
        answer += byte;
    }
    if (changed) tcsetattr(fd, TCSANOW, &before);

    int row = 0;
    int column = 0;
    char end = 0;
    if (answer.size() < 6 || answer[1] != '[' ||
        std::sscanf(answer.c_str() + 2, "%d;%d%c", &row, &column, &end) != 3 || end != 'R' ||
        row < 1 || column < 1)
        return std::nullopt;
    return CursorPosition{row, column};
}

} // namespace tolvane::host
