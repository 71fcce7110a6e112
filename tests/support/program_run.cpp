/*
 * Starts a program in a child process and collects what it writes while a test waits, either on a
 * pseudo-terminal or through two pipes. Both kinds of run share the step that turns the child into
 * the program and the one that turns its wait status into a single number. The waiting methods
 * then alternate between pump(), which moves ready output into the strings, and reap(), which
 * checks for the end. Output is read only during those calls, so a program that writes a lot can
 * block while the test does something else.
 */
#include "support/program_run.h"
#include "support/pseudo_terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tolvane::test {

namespace {

using Clock = std::chrono::steady_clock;

// In the child: the environment, the hook, the folder, then the program.
[[noreturn]] void execute(const Launch& launch) {
    // Removal comes first, so a name that is in both lists ends up set.
    for (const auto& name : launch.unset)
        unsetenv(name.c_str());
    for (const auto& entry : launch.environment) {
        // Split at the first equals sign, so the value may contain more of them:
        // DOSDRIVES=C=/tmp/x sets DOSDRIVES to C=/tmp/x.
        const auto eq = entry.find('=');
        setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    if (launch.inChild) launch.inChild();
    // _exit, here and below, skips the exit handlers and buffered output that the child copied
    // from the test process.
    if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(launch.program.c_str()));
    for (const auto& a : launch.arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // An ignored signal stays ignored across execv, so the defaults are restored in case the test
    // process ignores these two.
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    execv(launch.program.c_str(), argv.data());
    _exit(127);
}

int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A program killed by SIGKILL (9) gives 137, the same as one that exits with 137 itself.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

TerminalRun::TerminalRun(const Launch& launch) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkOnTerminal(master_, &size);
    if (pid_ == 0) execute(launch);
    // pump() reads until nothing is left; on a blocking descriptor that last read would hang.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

TerminalRun::~TerminalRun() {
    // Once the child has been waited for, its id may belong to another process, so it must not be
    // signalled.
    if (!ended_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

void TerminalRun::pump(std::chrono::milliseconds limit) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(limit.count())) <= 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        // Ends the loop when the terminal is drained and also when the read fails because the
        // program's side is closed.
        if (n <= 0) break;
        output_.append(buffer, static_cast<std::size_t>(n));
    }
    answerQueries();
}

void TerminalRun::answerQueries() {
    if (!responder_) return;
    static const std::string query = "\x1b[6n";
    for (;;) {
        const auto at = output_.find(query, scanned_);
        if (at == std::string::npos) break;
        const std::size_t end = at + query.size();
        // For output "ab", query, "cd", query, the first call gets "ab" with its query and the
        // second "cd" with its own.
        const std::string reply =
            responder_(std::string_view(output_).substr(answered_, end - answered_));
        answered_ = scanned_ = end;
        if (!reply.empty()) type(reply);
    }
    // A query cut in two by the reads is found on the next round.
    if (output_.size() >= scanned_ + query.size()) scanned_ = output_.size() - (query.size() - 1);
}

void TerminalRun::reap() {
    if (ended_) return;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        exitCode_ = exitCodeOf(status);
        // Collects what the program wrote just before it ended; waitFor() searches once more
        // before it gives up on an ended run.
        pump(std::chrono::milliseconds(50));
    }
}

bool TerminalRun::waitFor(const std::string& text, std::chrono::milliseconds limit,
                          std::size_t from) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (output_.find(text, from) != std::string::npos) return true;
        if (ended_) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        // Short slices, so that the end of a silent program is noticed well before the deadline.
        pump(std::min(left, std::chrono::milliseconds(50)));
        reap();
    }
}

void TerminalRun::type(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) < 0) throw std::runtime_error("type");
}

void TerminalRun::interrupt() {
    // The terminal makes SIGINT of this byte only while its signal keys are on; a program in raw
    // mode reads it as plain input.
    type("\x03");
}

std::optional<int> TerminalRun::wait(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        reap();
        if (ended_) break;
        if (Clock::now() >= deadline) return std::nullopt;
        pump(std::chrono::milliseconds(20));
    }
    pump(std::chrono::milliseconds(20));
    return exitCode_;
}

void TerminalRun::watch(std::chrono::milliseconds time) {
    const auto deadline = Clock::now() + time;
    while (!ended_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return;
        pump(std::min(left, std::chrono::milliseconds(20)));
        reap();
    }
}

RedirectedRun::RedirectedRun(const Launch& launch) {
    int out[2], err[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error("pipe");
    }
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // It also makes the child the leader of a process group with its own id, which stop()
        // relies on.
        setsid(); // no controlling terminal
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {null, out[0], out[1], err[0], err[1]})
            if (fd > 2) close(fd);
        execute(launch);
    }
    // If the parent kept these writing ends, the pipes would never report their end and wait()
    // would run into its limit.
    close(out[1]);
    close(err[1]);
    pipes_[0] = out[0];
    pipes_[1] = err[0];
    for (int fd : pipes_)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

RedirectedRun::~RedirectedRun() {
    if (!ended_ && pid_ > 0) stop();
    for (int fd : pipes_)
        if (fd >= 0) close(fd);
}

void RedirectedRun::pump(std::chrono::milliseconds limit) {
    pollfd fds[2];
    nfds_t count = 0;
    for (int i = 0; i < 2; ++i)
        if (pipes_[i] >= 0) fds[count++] = {pipes_[i], POLLIN, 0};
    if (count == 0) {
        // The program may run on with both outputs closed; sleeping keeps the callers' loops from
        // spinning.
        std::this_thread::sleep_for(limit);
        return;
    }
    if (poll(fds, count, static_cast<int>(limit.count())) <= 0) return;
    for (int i = 0; i < 2; ++i) {
        if (pipes_[i] < 0) continue;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(pipes_[i], buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? output_ : errors_).append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) { // the writing ends are all closed
                close(pipes_[i]);
                pipes_[i] = -1;
            }
            break;
        }
    }
}

void RedirectedRun::reap(int flags) {
    if (ended_) return;
    int status = 0;
    if (waitpid(pid_, &status, flags) == pid_) {
        ended_ = true;
        exitCode_ = exitCodeOf(status);
    }
}

bool RedirectedRun::waitFor(const std::string& text, std::chrono::milliseconds limit,
                            std::size_t from) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (output_.find(text, from) != std::string::npos) return true;
        // The end alone is not enough, since the pipe may still hold text that has not been read.
        if (ended_ && pipes_[0] < 0) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pump(std::min(left, std::chrono::milliseconds(50)));
        reap(WNOHANG);
    }
}

void RedirectedRun::signal(int number) {
    if (!ended_) kill(pid_, number);
}

std::optional<int> RedirectedRun::wait(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    // A process the program left behind with a pipe open keeps this waiting, even until the limit.
    while (!ended_ || pipes_[0] >= 0 || pipes_[1] >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        pump(std::min(left, std::chrono::milliseconds(50)));
        reap(WNOHANG);
    }
    return exitCode_;
}

int RedirectedRun::stop() {
    if (!ended_) {
        // The program leads a session of its own (setsid above), unless it
        // has not got that far yet.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        // Blocks until the killed child is gone, so exitCode_ is set on return.
        reap(0);
    }
    return exitCode_;
}

RedirectedResult runRedirected(const Launch& launch, std::chrono::milliseconds limit) {
    RedirectedRun run(launch);
    RedirectedResult result;
    const std::optional<int> code = run.wait(limit);
    // After a timeout the output is what was read up to the limit, as stop() reads no more.
    result.exitCode = code ? *code : run.stop();
    result.output = run.output();
    result.errors = run.errors();
    return result;
}

} // namespace tolvane::test
