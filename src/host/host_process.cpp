/*
 * Wraps POSIX calls for a process that works by host path: whole-file reads and appends,
 * environment, folders, a change of user, child programs, the system log and clocks. Many calls
 * report failure by a false, nullopt or empty result, and lastErrorText() puts the current errno
 * into words, so it has to be asked before another call changes it. run() collects a program's
 * output through a callback given to the child module, and ErrorCapture keeps standard error
 * redirected until end().
 */
#include "host/host_process.h"

#include "host/child_process.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace tolvane::host::process {

std::string lastErrorText() {
    return std::strerror(errno);
}

// An empty file gives an empty string, not nullopt.
std::optional<std::string> readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    std::array<char, 65536> block{};
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // close() may change errno, and the caller needs the reason of the read.
            const int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(block.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

bool appendFile(const std::string& path, std::string_view bytes, bool durable) {
    constexpr int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(path.c_str(), flags);
    // Opened without O_CREAT first, so that a file made here is known and its folder synced below.
    const bool made = fd < 0 && errno == ENOENT;
    if (made) fd = ::open(path.c_str(), flags | O_CREAT, 0644);
    if (fd < 0) return false;
    ssize_t put;
    do {
        put = ::write(fd, bytes.data(), bytes.size());
    } while (put < 0 && errno == EINTR);
    // A short write is not continued, as the rest could land behind another process's bytes; it
    // counts as a failure, though the bytes taken stay.
    bool whole = put == static_cast<ssize_t>(bytes.size());
    if (durable && whole) whole = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !whole) return false;
    if (!durable || !made) return true;
    // A file just made is on the disk once its folder's entry is.
    const std::size_t slash = path.rfind('/');
    // The path "log" gives ".", "/log" gives "/" and "/var/fax/log" gives "/var/fax".
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool synced = ::fsync(dir) == 0;
    return ::close(dir) == 0 && synced;
}

std::optional<std::string> variable(const std::string& name) {
    const char* value = ::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

bool setEnvironment(const std::string& name, const std::string& value) {
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

std::string currentFolder() {
    std::string buffer(PATH_MAX, '\0');
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

bool enterFolder(const std::string& path) {
    return ::chdir(path.c_str()) == 0;
}

bool isFolder(const std::string& path) {
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

std::optional<std::string> makeTemporaryFolder() {
    const std::optional<std::string> base = variable("TMPDIR");
    std::string pattern =
        (base && !base->empty() ? *base : std::string("/tmp")) + "/tolvane.XXXXXX";
    // mkdtemp() writes the chosen letters over the X's in place, so pattern then holds the real
    // path.
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    return pattern;
}

bool removeEntry(const std::string& path) {
    return ::remove(path.c_str()) == 0;
}

bool becomeOwnerOf(const std::string& folder) {
    if (::geteuid() != 0) return true;
    struct stat owner {};
    if (::stat(folder.c_str(), &owner) != 0) return false;
    if (owner.st_uid == 0) return true;
    // The group first, while the process may still change it.
    const gid_t group = owner.st_gid;
    // setgroups() replaces the superuser's supplementary groups, which setgid() alone would leave
    // in force.
    return ::setgroups(1, &group) == 0 && ::setgid(group) == 0 && ::setuid(owner.st_uid) == 0;
}

void leaveTerminal() {
    // A process group leader cannot start a session; it has no terminal
    // of its own to leave in the cases that matter here (a hook started
    // through sh -c is not one).
    ::setsid();
}

Finished run(const std::string& program, const std::vector<std::string>& arguments, bool capture) {
    Finished finished;
    int pipe[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture) {
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return finished;
        }
        // The child's copies at 1 and 2 survive the exec, while O_CLOEXEC closes both original
        // pipe ends there.
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    }
    child::Spawn spawn;
    spawn.program = program;
    spawn.arguments = arguments;
    spawn.searchPath = program.find('/') == std::string::npos;
    spawn.actions = &actions;
    // Drains the pipe, so a program that writes more than it holds does not get stuck. This
    // process's write end must close first, or read() would never report the end, which comes once
    // no process holds a write end.
    spawn.started = [&] {
        finished.started = true;
        if (!capture) return;
        ::close(pipe[1]);
        pipe[1] = -1;
        std::array<char, 4096> block{};
        for (;;) {
            const ssize_t got = ::read(pipe[0], block.data(), block.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            finished.output.append(block.data(), static_cast<std::size_t>(got));
        }
        ::close(pipe[0]);
        pipe[0] = -1;
    };
    const child::Ended ended = child::spawnAndWait(spawn);
    posix_spawn_file_actions_destroy(&actions);
    for (const int end : pipe)
        if (end >= 0) ::close(end);
    if (ended.startError != 0) {
        // Set after the closes above, which could change errno.
        errno = ended.startError;
        return finished;
    }
    finished.status = ended.status;
    return finished;
}

ErrorCapture::ErrorCapture() {
    // Text still buffered belongs to the old standard error, so it goes out before the switch.
    std::fflush(stderr);
    const std::optional<std::string> base = variable("TMPDIR");
    const std::string folder = base && !base->empty() ? *base : std::string("/tmp");
    // O_TMPFILE makes a file without a name; where that is refused, a named one is made and
    // unlinked at once.
    file_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file_ < 0) {
        std::string pattern = folder + "/tolvane-errors.XXXXXX";
        file_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (file_ >= 0) ::unlink(pattern.c_str());
    }
    if (file_ < 0) return;
    // Kept at 3 or above, clear of the standard descriptors, and closed on exec so that started
    // programs do not inherit it.
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    wasClosed_ = saved_ < 0 && errno == EBADF;
    if ((saved_ < 0 && !wasClosed_) || ::dup2(file_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) ::close(saved_);
        saved_ = -1;
        wasClosed_ = false;
        ::close(file_);
        file_ = -1;
    }
}

ErrorCapture::~ErrorCapture() {
    end();
}

std::string ErrorCapture::end() {
    // Makes a second call, such as the destructor's after end(), give nothing and touch nothing.
    if (file_ < 0) return {};
    std::fflush(stderr);
    if (wasClosed_)
        ::close(STDERR_FILENO);
    else
        ::dup2(saved_, STDERR_FILENO);
    if (saved_ >= 0) ::close(saved_);
    saved_ = -1;
    std::string bytes;
    std::array<char, 4096> block{};
    constexpr std::size_t most = 64 * 1024;
    off_t at = 0;
    while (bytes.size() < most) {
        // Writers share this file's position, which stands past their text by now; pread() reads
        // from its own offset and leaves that position alone.
        const ssize_t got = ::pread(file_, block.data(), block.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(block.data(), static_cast<std::size_t>(got));
        at += got;
    }
    // Short reads can overshoot the limit: 65,000 bytes plus a block of 4,096 make 69,096, cut to
    // 65,536.
    if (bytes.size() > most) bytes.resize(most);
    ::close(file_);
    file_ = -1;
    return bytes;
}

namespace {

SystemLogSink& systemLogSink() {
    static SystemLogSink sink;
    return sink;
}

} // namespace

void systemLog(const std::string& tag, LogLevel level, std::string_view line) {
    if (const SystemLogSink& sink = systemLogSink()) {
        sink(tag, level, line);
        return;
    }
    // openlog keeps the pointer: the tag lives as long as the process.
    static std::string opened;
    if (opened != tag) {
        opened = tag;
        ::openlog(opened.c_str(), LOG_PID, LOG_DAEMON);
    }
    // A string_view need not end in a null byte, which syslog() needs; the fixed "%s" keeps
    // percent signs in the line literal.
    const std::string text(line);
    const int priority = level == LogLevel::error     ? LOG_ERR
                         : level == LogLevel::warning ? LOG_WARNING
                                                      : LOG_INFO;
    ::syslog(priority, "%s", text.c_str());
}

void setSystemLogSink(SystemLogSink sink) {
    systemLogSink() = std::move(sink);
}

DateTime localTime() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    DateTime out;
    // tm counts years from 1900 and months from 0: 124 and 0 mean January 2024.
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec > 59 ? 59 : local.tm_sec; // a leap second
    // Cut off, not rounded, so it stays below 100: 987,654,321 ns gives 98.
    out.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
    return out;
}

std::int64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t monotonicMilliseconds() {
    return monotonicNanoseconds() / 1'000'000;
}

void sleepMilliseconds(int milliseconds) {
    // 2,500 ms becomes 2 s and 500,000,000 ns. A signal leaves the remaining time in wait, so the
    // loop sleeps only the rest.
    timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

} // namespace tolvane::host::process
