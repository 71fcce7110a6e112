// Programs on the POSIX machine: starting one as a child process and
// waiting for it, and finding one by name in the current directory and
// along PATH.
#include "host/child_process.h"
#include "host/dos_path.h"
#include "host/environment.h"
#include "host/posix_state.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::host {

namespace {

// While a child runs, Ctrl+C and Ctrl+\ are the child's alone: this
// process lets them pass, as system(3) does.
class SignalsPassedBy {
  public:
    SignalsPassedBy() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &interrupt_);
        sigaction(SIGQUIT, &ignore, &quit_);
    }
    ~SignalsPassedBy() {
        sigaction(SIGINT, &interrupt_, nullptr);
        sigaction(SIGQUIT, &quit_, nullptr);
    }
    SignalsPassedBy(const SignalsPassedBy&) = delete;
    SignalsPassedBy& operator=(const SignalsPassedBy&) = delete;

  private:
    struct sigaction interrupt_ {};
    struct sigaction quit_ {};
};

bool endsWithBat(std::string_view name) {
    return name.size() > 4 && dospath::capitals(name.substr(name.size() - 4)) == ".BAT";
}

// A file that can be run: an executable regular file, or a batch script
// (the interpreter runs those itself).
bool isProgram(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (endsWithBat(path)) return true;
    return (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 && access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace

namespace {

// The host file a program text names: a host path as it stands, else a DOS
// path, full or relative to the current drive and directory.
DosError programFile(posix::MachineState& s, std::string_view program, std::string& path) {
    if (!program.empty() && program.front() == '/') {
        path = std::string(program);
        return DosError::none;
    }
    std::string full;
    const auto directoryOf = [&s](char drive) { return s.currentDirectoryOf(drive); };
    const dospath::PathError refused = dospath::resolve(program, s.current, directoryOf, full);
    if (refused == dospath::PathError::noDrive) return s.fail(DosError::invalidDrive);
    posix::MachineState::Location location;
    if (refused != dospath::PathError::none || s.locate(full, location) != DosError::none ||
        location.lastEmpty)
        return s.fail(DosError::fileNotFound);
    if (!location.parentFound) return s.fail(DosError::pathNotFound);
    path = location.host;
    return DosError::none;
}

} // namespace

bool PosixMachine::canStart(std::string_view program) {
    std::string path;
    if (programFile(*state_, program, path) != DosError::none) return false;
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

DosError PosixMachine::execute(std::string_view program, std::span<const std::string> arguments,
                               int& exitStatus) {
    State& s = *state_;
    posix::sendGathered(s); // the child writes to the same stream
    std::string path;
    if (const DosError refused = programFile(s, program, path); refused != DosError::none)
        return refused;

    // The child gets the signal dispositions this process found at start-up
    // (an ignored SIGXFSZ would otherwise pass to it).
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return s.fail(DosError::insufficientMemory);
    sigset_t defaults;
    sigemptyset(&defaults);
    const StartupSignals& startup = startupSignals();
    if (startup.interrupt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
    if (startup.quit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
    if (startup.fileSize.sa_handler != SIG_IGN) sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    child::Spawn spawn;
    spawn.program = std::move(path);
    spawn.arguments.assign(arguments.begin(), arguments.end());
    spawn.attributes = &attributes;
    // What the program does to the folders is looked at afresh (a watched
    // listing follows it).
    spawn.started = [&s] { s.cache.programRan(); };
    child::Ended ended;
    {
        SignalsPassedBy passedBy;
        ended = child::spawnAndWait(spawn);
    }
    posix_spawnattr_destroy(&attributes);
    if (ended.startError != 0)
        return s.failWith(posix::startError(ended.startError), ended.startError);
    if (ended.waitError != 0) return s.failWith(DosError::generalFailure, ended.waitError);
    exitStatus = ended.status;
    return DosError::none;
}

std::optional<std::string> PosixMachine::findProgram(std::string_view name) {
    State& s = *state_;
    if (name.empty() || name.find_first_of("\\/:*?") != std::string_view::npos) return std::nullopt;

    const std::string base = dospath::capitals(name);
    std::vector<std::string> candidates{base};
    if (base.find('.') == std::string::npos) {
        for (const std::string_view extension : dospath::programExtensions)
            candidates.push_back(base + std::string(extension));
    }

    // The current directory first, then PATH (the entry environmentValue
    // finds, as the run names it when the program is not found): DOS paths
    // separated by ';' where it holds a ';' or a '\', else the host's
    // ':'-separated folders.
    std::vector<std::string> folders{s.drives[s.current].hostDir};
    if (const std::optional<std::string> value = environmentValue(environment(), "PATH")) {
        const std::string_view path = *value;
        if (path.find_first_of(";\\") != std::string_view::npos) {
            const auto directoryOf = [&s](char drive) { return s.currentDirectoryOf(drive); };
            for (const std::string& entry : split(path, ';')) {
                std::string full;
                State::Location location;
                if (entry.empty() ||
                    dospath::resolve(entry, s.current, directoryOf, full) !=
                        dospath::PathError::none ||
                    s.locate(full, location) != DosError::none || !location.exists)
                    continue;
                folders.push_back(location.host);
            }
        } else {
            // An empty entry is the current directory, already searched.
            for (const std::string& entry : split(path, ':'))
                if (!entry.empty() && entry.front() == '/') folders.push_back(entry);
        }
    }

    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string& folder = folders[i];
        // The current folder (often the fax folder, large and looked at
        // again and again) through the kept listing; each folder of PATH
        // listed once here.
        std::optional<std::vector<std::string>> entries;
        if (i > 0 && !(entries = posix::listFolder(folder))) continue;
        for (const std::string& candidate : candidates) {
            const auto entry =
                i == 0 ? s.findEntry(folder, candidate) : posix::chooseEntry(*entries, candidate);
            if (!entry) continue;
            const std::string path = posix::joinHost(folder, *entry);
            if (isProgram(path)) return path;
        }
    }
    return std::nullopt;
}

} // namespace tolvane::host
