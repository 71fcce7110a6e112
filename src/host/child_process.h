// Starting a program as a child process and waiting for it to end, for the
// process helpers (host_process.cpp) and the POSIX machine
// (posix_process.cpp). Only src/host/ includes this.
#pragma once

#include <functional>
#include <spawn.h>
#include <string>
#include <vector>

namespace tolvane::host::child {

struct Spawn {
    // A host path, or (with `searchPath`) a name looked for along PATH.
    std::string program;
    // What the child gets after its own name.
    std::vector<std::string> arguments;
    bool searchPath = false;
    const posix_spawn_file_actions_t* actions = nullptr;
    const posix_spawnattr_t* attributes = nullptr;
    // Called once the child runs, before the wait (what it writes to a
    // pipe is read there).
    std::function<void()> started;
};

struct Ended {
    int startError = 0; // errno of a child that could not be started
    int waitError = 0;  // errno of a wait that failed (the status is then 255)
    int status = 255;   // exit code; 128 + the signal that ended it
};

// Starts the program with this process's environment and waits for it.
Ended spawnAndWait(const Spawn& spawn);

} // namespace tolvane::host::child
