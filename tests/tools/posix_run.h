// Running a built program for real: in a folder, with an environment of
// our own making, standard input from /dev/null and standard output read
// through a pipe; killed (with its children) when it outlives a limit.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs a program as a child process and collects what it prints and how it ends. environmentWith
// prepares a list that can be passed to runProgram, which forks, reads the pipe until end of file
// or the deadline, and reaps the child last. Standard error is not redirected, so it never shows
// up in the output. POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace tolvane::tools::test {

struct ProgramResult {
    // Also stays -1 when the pipe cannot be made or a signal ends the program.
    int exitCode = -1; // -1: killed at the limit
    std::string output;
};

// The environment of this process with `remove` taken out and `add`
// (NAME=VALUE) put in.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& add,
                                                const std::vector<std::string>& remove) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool dropped = false;
        for (const std::string& r : remove)
            dropped = dropped || r == name;
        // An inherited entry gives way to an added one of the same name, so the two never stand
        // side by side.
        for (const std::string& a : add)
            dropped = dropped || a.substr(0, a.find('=')) == name;
        if (!dropped) out.push_back(entry);
    }
    out.insert(out.end(), add.begin(), add.end());
    return out;
}

inline ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& directory,
                                const std::vector<std::string>& environment,
                                std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    // Pointers are taken only once the vector is complete, because growing it could move the
    // strings.
    for (std::string& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = environment;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    ProgramResult result;
    int out[2];
    if (pipe(out) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
        // A process group of its own lets the kill below reach the program's children too.
        setpgid(0, 0);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        if (chdir(directory.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        // _exit keeps the child from running the parent's exit handlers or flushing its copied
        // buffers.
        _exit(127);
    }
    // While the parent held this write end, read would never report end of file.
    close(out[1]);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool killed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(-pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // A timeout goes round once more, and the deadline check then ends the loop.
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!killed && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace tolvane::tools::test
