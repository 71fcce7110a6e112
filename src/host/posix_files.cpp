// Files on the POSIX machine: open, create, read, write, seek, close,
// delete, rename, replace and lock, with read-only applied from the permission bits
// (the kernel would let root write anyway) and host errors turned into DOS
// errors.
//
// There is no sharing between processes on the host as DOS has it: the
// deny-none and compatibility modes both simply open the file.
#include "host/dos_path.h"
#include "host/posix_state.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::host {

namespace {

// Where a file of a full path is: a refusal (drive, network path, missing
// folder, no name) as a DOS error, or none with the location filled.
DosError placeFile(posix::MachineState& state, std::string_view fullPath,
                   posix::MachineState::Location& location) {
    const DosError error = state.locate(fullPath, location);
    if (error != DosError::none) return error;
    if (location.lastEmpty || !location.parentFound) return DosError::pathNotFound;
    return DosError::none;
}

// The same for a file that must exist, as an open or a delete looks for it:
// a wildcard or a missing file is fileNotFound.
DosError placeExistingFile(posix::MachineState& state, std::string_view fullPath,
                           posix::MachineState::Location& location) {
    if (dospath::hasWildcard(fullPath)) return DosError::fileNotFound;
    if (const DosError error = placeFile(state, fullPath, location); error != DosError::none)
        return error;
    return location.exists ? DosError::none : DosError::fileNotFound;
}

// What a read-only file's refusal says: root could write it, the machine
// does not.
constexpr const char* readOnlyReason = "read-only file (the owner's write bit is clear)";

// The mode of an existing file after following links: the one its lookup
// saw, or a look now. False (errno set) when it cannot be had.
bool modeOf(const posix::MachineState::Location& location, unsigned& mode) {
    if (location.mode) {
        mode = location.mode;
        return true;
    }
    struct stat st {};
    if (stat(location.host.c_str(), &st) != 0) return false;
    mode = st.st_mode;
    return true;
}

// open(2), with the folder watch's descriptor given back once should the
// process run out of them: the program's own files come first.
int openHost(posix::MachineState& state, const std::string& path, int flags, mode_t rights = 0666) {
    for (;;) {
        const int fd = ::open(path.c_str(), flags, rights);
        if (fd >= 0 || errno != EMFILE || !state.cache.releaseWatch()) return fd;
    }
}

// The error behind a refused write: a full disk is no error at all (the
// short count tells it), as DOS reports it.
bool diskFull(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

} // namespace

DosError PosixMachine::open(std::string_view fullPath, Access access, Sharing /*sharing*/,
                            Handle& handle) {
    State& s = *state_;
    State::Location location;
    if (fullPath.size() > 1 && fullPath[0] == '/' && fullPath[1] != '/') {
        // A host path, as findProgram() gives for a batch file along PATH:
        // read only, for the interpreter to run it. (A network path, "//"
        // first, stays refused below.)
        if (access != Access::read) return s.fail(DosError::accessDenied);
        location.host = std::string(fullPath);
    } else if (const DosError error = placeExistingFile(s, fullPath, location);
               error != DosError::none) {
        return s.fail(error);
    }
    unsigned found = 0;
    if (!modeOf(location, found)) return s.failErrno(errno, DosError::fileNotFound);
    if (S_ISDIR(found)) return s.failWith(DosError::accessDenied, EISDIR);
    if (access != Access::read && posix::isReadOnly(found))
        return s.failBecause(DosError::accessDenied, readOnlyReason);

    const int mode = access == Access::read     ? O_RDONLY
                     : access == Access::write  ? O_WRONLY
                     : access == Access::append ? O_RDWR | O_APPEND
                                                : O_RDWR;
    const int fd = openHost(s, location.host, mode | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return s.failErrno(errno, DosError::accessDenied);
    s.handles[fd] = access;
    handle = fd;
    return DosError::none;
}

namespace {

// What umask(2) withholds from new files; asked once (the run changes it
// nowhere).
mode_t withheldRights() {
    static const mode_t withheld = [] {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return mask;
    }();
    return withheld;
}

// A file's read and write bits for its copy, the owner's always set; none
// when the file cannot be looked at.
std::optional<mode_t> copyRights(const std::string& hostPath) {
    struct stat st {};
    if (stat(hostPath.c_str(), &st) != 0) return std::nullopt;
    return static_cast<mode_t>((st.st_mode & 0666) | S_IRUSR | S_IWUSR);
}

// create() and createCopy(): `rights` for a copy (applied to a file that
// was there as well), none for the host's default for a new file.
DosError createFile(posix::MachineState& s, std::string_view fullPath, std::optional<mode_t> rights,
                    Handle& handle) {
    if (dospath::hasWildcard(fullPath)) return s.fail(DosError::pathNotFound);
    posix::MachineState::Location location;
    if (const DosError error = placeFile(s, fullPath, location); error != DosError::none)
        return s.fail(error);
    unsigned mode = 0;
    if (location.exists && modeOf(location, mode)) {
        if (S_ISDIR(mode)) return s.failWith(DosError::accessDenied, EISDIR);
        if (posix::isReadOnly(mode)) return s.failBecause(DosError::accessDenied, readOnlyReason);
    }
    // A new file gets the capitalised name (locate gives that for a name
    // not found); an existing one keeps its spelling.
    const int fd = openHost(s, location.host, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY,
                            rights.value_or(0666));
    if (!location.exists && fd >= 0) s.cache.noteAdded(location.host);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOSPC || error == EDQUOT || error == EMLINK)
            return s.failWith(DosError::cannotMake, error);
        return s.failErrno(error, DosError::accessDenied);
    }
    // A file that was there keeps its rights through O_TRUNC; a copy's
    // must not be wider than its original's. (Another user's file cannot
    // be changed: it stays as it is, as with cp.)
    if (rights && location.exists) (void)::fchmod(fd, *rights & ~withheldRights());
    s.handles[fd] = Access::readWrite;
    handle = fd;
    return DosError::none;
}

} // namespace

DosError PosixMachine::create(std::string_view fullPath, Handle& handle) {
    return createFile(*state_, fullPath, std::nullopt, handle);
}

DosError PosixMachine::createCopy(std::string_view fullPath, std::string_view original,
                                  Handle& handle) {
    State& s = *state_;
    std::string originalHost;
    if (original.size() > 1 && original[0] == '/' && original[1] != '/') {
        originalHost = std::string(original);
    } else {
        State::Location location;
        if (s.locate(original, location) == DosError::none && location.exists)
            originalHost = location.host;
    }
    return createFile(s, fullPath, originalHost.empty() ? std::nullopt : copyRights(originalHost),
                      handle);
}

namespace {

// fsync(2), the descriptor left open. A file system that keeps nothing to
// write back (EINVAL: it has no such call; EROFS: it is mounted read-only)
// has it all on the disk.
//
// A build without TOLVANE_SYNC writes nothing back and answers success: the
// benchmark's measure of what the syncs cost, never a station's program.
DosError syncDescriptor([[maybe_unused]] posix::MachineState& s, [[maybe_unused]] int fd) {
#ifdef TOLVANE_NO_SYNC
    return DosError::none;
#else
    int synced;
    do {
        synced = ::fsync(fd);
    } while (synced != 0 && errno == EINTR);
    if (synced == 0 || errno == EINVAL || errno == EROFS) return DosError::none;
    return s.failWith(DosError::writeFault, errno);
#endif
}

} // namespace

DosError PosixMachine::commit(Handle handle) {
    State& s = *state_;
    if (!s.handles.count(handle)) return s.fail(DosError::invalidHandle);
    return syncDescriptor(s, handle);
}

// fsync(2) of the file or folder through a descriptor of its own: the
// kernel writes back the inode's data whichever descriptor wrote it.
DosError PosixMachine::sync(std::string_view fullPath) {
    State& s = *state_;
    State::Location location;
    if (const DosError error = s.locate(fullPath, location); error != DosError::none)
        return s.fail(error);
    if (!location.parentFound) return s.fail(DosError::pathNotFound);
    if (!location.exists)
        return s.fail(location.lastEmpty ? DosError::pathNotFound : DosError::fileNotFound);
    const int fd = openHost(s, location.host, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return s.failErrno(errno, DosError::fileNotFound);
    const DosError refused = syncDescriptor(s, fd);
    ::close(fd);
    return refused;
}

DosError PosixMachine::read(Handle handle, std::span<char> buffer, std::size_t& count) {
    State& s = *state_;
    count = 0;
    auto it = s.handles.find(handle);
    if (it == s.handles.end()) return s.fail(DosError::invalidHandle);
    if (it->second == Access::write) return s.fail(DosError::accessDenied);
    if (buffer.empty()) return DosError::none;
    ssize_t got;
    do {
        got = ::read(handle, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) return s.failErrno(errno, DosError::accessDenied);
    count = static_cast<std::size_t>(got);
    return DosError::none;
}

DosError PosixMachine::write(Handle handle, std::span<const char> bytes, std::size_t& count) {
    State& s = *state_;
    count = 0;
    auto it = s.handles.find(handle);
    if (it == s.handles.end()) return s.fail(DosError::invalidHandle);
    if (it->second == Access::read) return s.fail(DosError::accessDenied);

    if (bytes.empty()) {
        // A write of nothing cuts the file (or extends it) at the position.
        const off_t position = lseek(handle, 0, SEEK_CUR);
        if (position < 0 || ftruncate(handle, position) != 0) {
            if (diskFull(errno)) return DosError::none;
            return s.failErrno(errno, DosError::accessDenied);
        }
        return DosError::none;
    }
    // An appended buffer goes in one write, so that it lands whole at the
    // end; a part of it taken means a full disk, as no rest may follow
    // after another process's bytes.
    const bool oneWrite = it->second == Access::append;
    while (count < bytes.size()) {
        const ssize_t put = ::write(handle, bytes.data() + count, bytes.size() - count);
        if (put > 0) {
            count += static_cast<std::size_t>(put);
            if (oneWrite) return DosError::none;
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put == 0 || diskFull(errno)) return DosError::none; // the disk is full
        return s.failErrno(errno, DosError::accessDenied);
    }
    return DosError::none;
}

DosError PosixMachine::seek(Handle handle, std::int64_t offset, SeekFrom from,
                            std::int64_t& position) {
    State& s = *state_;
    if (!s.handles.count(handle)) return s.fail(DosError::invalidHandle);
    const int whence = from == SeekFrom::start     ? SEEK_SET
                       : from == SeekFrom::current ? SEEK_CUR
                                                   : SEEK_END;
    const off_t at = lseek(handle, static_cast<off_t>(offset), whence);
    if (at < 0) return s.failErrno(errno, DosError::invalidFunction);
    position = at;
    return DosError::none;
}

DosError PosixMachine::close(Handle handle) {
    State& s = *state_;
    if (!s.handles.erase(handle)) return s.fail(DosError::invalidHandle);
    // The descriptor is gone whatever close() answers (EINTR included).
    if (::close(handle) != 0 && errno != EINTR) {
        // Data that a network file system could not write back at the close.
        const int error = errno;
        return s.failWith(error == ENOSPC || error == EDQUOT
                              ? DosError::writeFault
                              : posix::dosError(error, DosError::generalFailure),
                          error);
    }
    return DosError::none;
}

// The lock is the host's flock on the file, through a descriptor that no
// child inherits: it goes when this process ends, killed or not.
DosError PosixMachine::lockFile(std::string_view fullPath) {
    State& s = *state_;
    posix::sendGathered(s); // the wait may be long
    if (dospath::hasWildcard(fullPath)) return s.fail(DosError::pathNotFound);
    State::Location location;
    if (const DosError error = placeFile(s, fullPath, location); error != DosError::none)
        return s.fail(error);
    const int fd = openHost(s, location.host, O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY);
    if (!location.exists && fd >= 0) s.cache.noteAdded(location.host);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOSPC || error == EDQUOT) return s.fail(DosError::cannotMake);
        return s.fail(posix::dosError(error, DosError::accessDenied));
    }
    // A break (SIGINT, whose handler does not restart calls) ends the wait.
    while (!posix::breakPending()) {
        if (flock(fd, LOCK_EX) == 0) {
            s.locks.push_back(fd);
            return DosError::none;
        }
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        return s.fail(posix::dosError(error, DosError::accessDenied));
    }
    ::close(fd);
    return DosError::none;
}

DosError PosixMachine::extendedError() {
    return state_->lastError;
}

DosError PosixMachine::remove(std::string_view fullPath) {
    State& s = *state_;
    State::Location location;
    if (const DosError error = placeExistingFile(s, fullPath, location); error != DosError::none)
        return s.fail(error);
    unsigned mode = 0;
    if (modeOf(location, mode)) {
        if (S_ISDIR(mode)) return s.failWith(DosError::accessDenied, EISDIR);
        if (posix::isReadOnly(mode)) return s.failBecause(DosError::accessDenied, readOnlyReason);
    }
    if (unlink(location.host.c_str()) != 0) {
        const int error = errno;
        // Whatever the host holds there, the kept listing looks again.
        if (error == ENOENT) s.cache.noteRemoved(location.host);
        return s.failErrno(error, DosError::accessDenied);
    }
    s.cache.noteRemoved(location.host);
    return DosError::none;
}

namespace {

// What rename() and replace() check alike: an existing file moved to a
// name without wildcards on the same drive.
DosError placeMove(posix::MachineState& s, std::string_view fromFullPath,
                   std::string_view toFullPath, posix::MachineState::Location& from,
                   posix::MachineState::Location& to) {
    if (const DosError error = placeExistingFile(s, fromFullPath, from); error != DosError::none)
        return s.fail(error);
    if (dospath::hasWildcard(toFullPath)) return s.fail(DosError::pathNotFound);
    if (const DosError error = placeFile(s, toFullPath, to); error != DosError::none)
        return s.fail(error);
    if (from.drive != to.drive) return s.fail(DosError::notSameDevice);
    unsigned mode = 0;
    if (modeOf(from, mode) && S_ISDIR(mode)) return s.fail(DosError::accessDenied);
    return DosError::none;
}

// rename(2) itself, and the cache told of it (only files move: the folders
// found stay as they are).
DosError moveEntry(posix::MachineState& s, const std::string& fromHost, const std::string& toHost,
                   const std::string& noted) {
    if (std::rename(fromHost.c_str(), toHost.c_str()) != 0) {
        const int error = errno;
        return s.failWith(error == EXDEV ? DosError::notSameDevice
                                         : posix::dosError(error, DosError::accessDenied),
                          error);
    }
    s.cache.noteRemoved(fromHost);
    s.cache.noteAdded(noted);
    return DosError::none;
}

} // namespace

// rename(2) would replace an entry of the new name; DOS never does, so the
// new name is looked up first. The station's runs do not overlap, so
// nothing makes that name in between.
DosError PosixMachine::rename(std::string_view fromFullPath, std::string_view toFullPath) {
    State& s = *state_;
    State::Location from;
    State::Location to;
    if (const DosError refused = placeMove(s, fromFullPath, toFullPath, from, to);
        refused != DosError::none)
        return refused;
    if (to.exists) return s.fail(DosError::accessDenied);
    return moveEntry(s, from.host, to.host, to.host);
}

// rename(2) replaces the entry of the new name in one step, which is
// what replace() is for. A link in its place would be replaced itself, so
// the file it leads to takes the new one instead, and that file's folder
// is synced here: the caller syncs the folder of the DOS path only.
DosError PosixMachine::replace(std::string_view fromFullPath, std::string_view toFullPath) {
    State& s = *state_;
    State::Location from;
    State::Location to;
    if (const DosError refused = placeMove(s, fromFullPath, toFullPath, from, to);
        refused != DosError::none)
        return refused;
    unsigned mode = 0;
    std::string target = to.host;
    bool linked = false;
    if (to.exists) {
        if (!modeOf(to, mode)) return s.failErrno(errno, DosError::accessDenied);
        if (S_ISDIR(mode)) return s.fail(DosError::accessDenied);
        if (posix::isReadOnly(mode)) return s.failBecause(DosError::accessDenied, readOnlyReason);
        struct stat st {};
        if (lstat(to.host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            if (!realpath(to.host.c_str(), resolved))
                return s.failErrno(errno, DosError::accessDenied);
            target = resolved;
            linked = true;
        }
    }
    if (const DosError refused = moveEntry(s, from.host, target, to.host);
        refused != DosError::none)
        return refused;
    if (!linked) return DosError::none;
    const std::string folder = target.substr(0, std::max<std::size_t>(target.rfind('/'), 1));
    const int fd = openHost(s, folder, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_DIRECTORY);
    if (fd < 0) return s.failErrno(errno, DosError::writeFault);
    const DosError refused = syncDescriptor(s, fd);
    ::close(fd);
    return refused;
}

} // namespace tolvane::host
