/*
 * Runs one child from spawn to exit and reports either an error number or a single status. The
 * callback runs between the start and the blocking wait, so a pipe can be read while the child is
 * still writing.
 */
#include "host/child_process.h"

#include <cerrno>
#include <sys/wait.h>

extern char** environ;

namespace tolvane::host::child {

namespace {

// Exit code 3 gives 3; signal 9 gives 137.
int statusOf(int waited) {
    if (WIFEXITED(waited)) return WEXITSTATUS(waited);
    if (WIFSIGNALED(waited)) return 128 + WTERMSIG(waited);
    return 255;
}

} // namespace

Ended spawnAndWait(const Spawn& spawn) {
    Ended ended;
    std::string program = spawn.program;
    // argv holds bare pointers into these copies, which must stay unchanged until the spawn call
    // returns.
    std::vector<std::string> copies(spawn.arguments);
    std::vector<char*> argv;
    argv.reserve(copies.size() + 2);
    argv.push_back(program.data());
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t child = -1;
    const int refused = spawn.searchPath ? posix_spawnp(&child, program.c_str(), spawn.actions,
                                                        spawn.attributes, argv.data(), environ)
                                         : posix_spawn(&child, program.c_str(), spawn.actions,
                                                       spawn.attributes, argv.data(), environ);
    // The spawn calls return the error number itself.
    if (refused != 0) {
        ended.startError = refused;
        return ended;
    }
    if (spawn.started) spawn.started();
    int waited = 0;
    while (::waitpid(child, &waited, 0) < 0) {
        // A signal handled here can interrupt the wait, which then simply starts again.
        if (errno != EINTR) {
            ended.waitError = errno;
            return ended;
        }
    }
    ended.status = statusOf(waited);
    return ended;
}

} // namespace tolvane::host::child
