// The POSIX machine: the drive table, start-up, the current directories,
// the environment and the clock. Files, searches, programs and the terminal
// are in posix_files.cpp, posix_search.cpp, posix_process.cpp and
// posix_terminal.cpp.
#include "host/posix_machine.h"

#include "host/dos_errors.h"
#include "host/dos_path.h"
#include "host/host_process.h"
#include "host/posix_state.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace tolvane::host {

namespace {

// A host folder as the table gives it, made canonical where it exists so
// that it compares with getcwd(); no '/' at the end but the root's.
std::string canonicalFolder(const std::string& folder) {
    std::string out = folder;
    if (char* real = realpath(folder.c_str(), nullptr)) {
        out = real;
        std::free(real);
    }
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// DOSDRIVES: LETTER=HOSTDIR pairs separated by ';'. Empty pairs are
// allowed (a ';' at the end); anything else that is not such a pair, a
// relative folder or a letter given twice makes the table malformed.
bool parseDrives(std::string_view table, std::map<char, posix::MachineState::Drive>& drives,
                 std::string& error) {
    std::size_t start = 0;
    while (start <= table.size()) {
        std::size_t end = table.find(';', start);
        if (end == std::string_view::npos) end = table.size();
        const std::string_view pair = table.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        const char letter = dospath::upper(pair[0]);
        if (pair.size() < 3 || pair[1] != '=' || letter < 'A' || letter > 'Z' || pair[2] != '/') {
            error = "DOSDRIVES is malformed at \"" + std::string(pair) +
                    "\": expected LETTER=HOSTDIR pairs separated by ';', each HOSTDIR an "
                    "absolute path";
            return false;
        }
        if (drives.count(letter)) {
            error = "DOSDRIVES names drive " + std::string(1, letter) + " twice";
            return false;
        }
        posix::MachineState::Drive drive;
        drive.root = canonicalFolder(std::string(pair.substr(2)));
        drive.dosDir = drive.startDos = "\\";
        drive.hostDir = drive.startHost = drive.root;
        drives.emplace(letter, std::move(drive));
    }
    if (drives.empty()) {
        error = "DOSDRIVES names no drive";
        return false;
    }
    return true;
}

// The rest of a host path below a drive's folder, or nullopt when the
// folder does not hold it.
std::optional<std::string> restBelow(const std::string& root, const std::string& path) {
    if (root == "/") return path.substr(1);
    if (path == root) return std::string();
    if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/')
        return path.substr(root.size() + 1);
    return std::nullopt;
}

std::string dosDirectoryOf(std::string_view rest) {
    std::string out;
    for (const std::string& component : posix::dosComponents(rest))
        out += '\\' + component;
    return out.empty() ? "\\" : out;
}

} // namespace

std::unique_ptr<PosixMachine> PosixMachine::create(std::string& error) {
    // The clock reads local time with localtime_r, which need not look at
    // TZ itself.
    tzset();
    auto state = std::make_unique<State>();
    const char* table = std::getenv("DOSDRIVES");
    if (!parseDrives(table && *table ? table : "C=/", state->drives, error)) return nullptr;

    const std::string cwd = process::currentFolder();
    if (cwd.empty()) {
        error = std::string("cannot read the current directory: ") + std::strerror(errno);
        return nullptr;
    }
    // The drive whose folder holds the current directory; the longest
    // folder wins, so a drive inside another's folder takes its own part.
    char best = 0;
    std::string bestRest;
    for (const auto& [letter, drive] : state->drives) {
        const auto rest = restBelow(drive.root, cwd);
        if (rest && (!best || drive.root.size() > state->drives[best].root.size())) {
            best = letter;
            bestRest = *rest;
        }
    }
    if (!best) {
        error = "the current directory " + cwd + " is on no drive of DOSDRIVES (" +
                (table && *table ? table : "C=/") + ")";
        return nullptr;
    }
    State::Drive& drive = state->drives[best];
    drive.dosDir = drive.startDos = dosDirectoryOf(bestRest);
    drive.hostDir = drive.startHost = cwd;
    state->current = best;

    startupSignals(); // notes the dispositions before anything changes them
    // A file that grows past RLIMIT_FSIZE then fails with EFBIG, which
    // write() reports as a full disk, instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    posix::openKeyboard(state->terminal);
    posix::catchEndingSignals(state->terminal);
    return std::unique_ptr<PosixMachine>(new PosixMachine(std::move(state)));
}

PosixMachine::PosixMachine(std::unique_ptr<State> state) : state_(std::move(state)) {}

PosixMachine::~PosixMachine() {
    posix::sendGathered(*state_);
    releaseKeyboard();
    for (const auto& [handle, access] : state_->handles)
        ::close(handle);
    posix::releaseEndingSignals(state_->terminal);
    for (const int lock : state_->locks)
        ::close(lock);
    posix::closeKeyboard(state_->terminal);
}

std::string PosixMachine::hostPath(std::string_view fullPath) {
    State::Location location;
    if (state_->locate(fullPath, location) != DosError::none) return {};
    return location.host;
}

std::string PosixMachine::errorText() {
    const State& s = *state_;
    if (s.lastReason) return s.lastReason;
    if (s.lastSystemError != 0) return std::strerror(s.lastSystemError);
    switch (s.lastError) {
    case DosError::fileNotFound:
    case DosError::pathNotFound:
        return std::strerror(ENOENT);
    case DosError::invalidDrive: {
        std::string table;
        for (const auto& [letter, drive] : s.drives)
            table += (table.empty() ? "" : ";") + std::string(1, letter) + "=" + drive.root;
        return "no such drive in DOSDRIVES (" + table + ")";
    }
    default:
        return std::string(errorWords(s.lastError));
    }
}

DosVersion PosixMachine::dosVersion() {
    return DosVersion{6, 22};
}

std::vector<std::string> PosixMachine::environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

char PosixMachine::currentDrive() {
    return state_->current;
}

bool PosixMachine::driveExists(char drive) {
    return state_->drives.count(dospath::upper(drive)) > 0;
}

DosError PosixMachine::currentDirectory(char drive, std::string& directory) {
    const auto dir = state_->currentDirectoryOf(dospath::upper(drive));
    if (!dir) return state_->fail(DosError::invalidDrive);
    directory = *dir;
    return DosError::none;
}

DosError PosixMachine::changeDirectory(std::string_view path) {
    State& s = *state_;
    if (path.empty()) return s.failBecause(DosError::pathNotFound, "no folder given");
    if (dospath::hasWildcard(path))
        return s.failBecause(DosError::pathNotFound, "a wildcard in a folder's name");
    std::string full;
    const auto directoryOf = [&s](char drive) { return s.currentDirectoryOf(drive); };
    switch (dospath::resolve(path, s.current, directoryOf, full)) {
    case dospath::PathError::none:
        break;
    case dospath::PathError::noDrive:
        return s.failBecause(DosError::pathNotFound, "no such drive in DOSDRIVES");
    case dospath::PathError::badName:
        return s.failBecause(DosError::pathNotFound,
                             "not a DOS path (each name at most 8 characters, a dot and at "
                             "most 3 more)");
    }
    State::Location location;
    if (s.locate(full, location) != DosError::none || !location.exists)
        return s.fail(DosError::pathNotFound);
    // A folder found before, or one whose listing is watched, is known to
    // be a folder.
    if (!S_ISDIR(location.mode) && !s.cache.watchedListing(location.host)) {
        struct stat st {};
        if (stat(location.host.c_str(), &st) != 0) return s.failWith(DosError::pathNotFound, errno);
        if (!S_ISDIR(st.st_mode)) return s.failWith(DosError::pathNotFound, ENOTDIR);
    }
    if (access(location.host.c_str(), X_OK) != 0)
        return s.failWith(errno == EACCES ? DosError::accessDenied : DosError::pathNotFound, errno);
    // The current drive's directory is the process's: children start there.
    if (location.drive == s.current && chdir(location.host.c_str()) != 0)
        return s.failWith(errno == EACCES ? DosError::accessDenied : DosError::pathNotFound, errno);

    State::Drive& drive = s.drives[location.drive];
    drive.dosDir = dosDirectoryOf(std::string_view(full).substr(2));
    drive.hostDir = location.host;
    while (drive.hostDir.size() > 1 && drive.hostDir.back() == '/')
        drive.hostDir.pop_back();
    return DosError::none;
}

DateTime PosixMachine::now() {
    return process::localTime();
}

const StartupSignals& startupSignals() {
    static const StartupSignals signals = [] {
        StartupSignals s;
        sigaction(SIGINT, nullptr, &s.interrupt);
        sigaction(SIGQUIT, nullptr, &s.quit);
        sigaction(SIGXFSZ, nullptr, &s.fileSize);
        return s;
    }();
    return signals;
}

} // namespace tolvane::host
