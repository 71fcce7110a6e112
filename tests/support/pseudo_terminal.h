// A child process on a pseudo-terminal of its own, for the tests that play
// the user at a real terminal.
#pragma once

#include <cerrno>
#include <cstring>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <termios.h>

namespace tolvane::test {

// Forks a child in a session of its own whose controlling terminal is a
// fresh pseudo-terminal (of the given size; without one the size is left
// unset), with standard input, output and error on it. In the parent: the
// child's id, and the terminal's master side in `master`; in the child: 0.
// Throws when there is no terminal or no child.
inline pid_t forkOnTerminal(int& master, const winsize* size = nullptr) {
    const pid_t pid = forkpty(&master, nullptr, nullptr, size);
    if (pid < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    return pid;
}

} // namespace tolvane::test
