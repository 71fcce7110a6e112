// DOS names on the host: the drive table's paths, names found regardless of
// letter case, attributes in the permission bits, and host errors as DOS
// errors.
#include "host/dos_path.h"
#include "host/posix_state.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

namespace tolvane::host {

namespace posix {

std::string joinHost(std::string_view folder, std::string_view name) {
    std::string out(folder);
    // An empty folder gets the separator too, so "" and "TMP" give "/TMP", as "/" does.
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

std::vector<std::string> dosComponents(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // For "\FAX\\IN" the pieces begin at 0, 1, 5 and 6; those at 0 and 5 are empty and dropped.
    // The last piece ends at the text's size, 8, so `start` becomes 9 and the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) out.push_back(dospath::capitals(path.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

bool readFolder(const std::string& folder, FolderReader& reader) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    struct stat st {};
    reader.sized(
        fstat(dirfd(dir), &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
    for (;;) {
        // readdir gives null both at the end and on an error, and only errno tells them apart. It
        // is cleared before each call because the reader's own work may have left a value in it.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        reader.take(name);
    }
    // Kept across closedir, which may set errno itself; callers turn this value into a DOS error.
    const int error = errno;
    closedir(dir);
    errno = error;
    return error == 0;
}

std::optional<std::vector<std::string>> listFolder(const std::string& folder) {
    struct Names : FolderReader {
        std::vector<std::string> names;
        void sized(std::size_t) override {}
        void take(std::string_view name) override { names.emplace_back(name); }
    } reader;
    if (!readFolder(folder, reader)) return std::nullopt;
    return std::move(reader.names);
}

std::optional<std::string> chooseEntry(const std::vector<std::string>& entries,
                                       const std::string& name) {
    const std::string* best = nullptr;
    for (const std::string& entry : entries) {
        // An exact match ends the scan even when `best` is already set. Without one, "x.rec" and
        // "X.Rec" both fit "X.REC", and "X.Rec" is taken because 'X' sorts before 'x', whatever
        // order the host lists them in.
        if (entry == name) return entry;
        if (entry.size() == name.size() && dospath::capitals(entry) == name &&
            (!best || entry < *best))
            best = &entry;
    }
    if (!best) return std::nullopt;
    return *best;
}

bool isReadOnly(unsigned mode) {
    return (mode & S_IWUSR) == 0;
}

bool isHidden(unsigned mode) {
    return (mode & S_IXOTH) != 0;
}

bool isSystem(unsigned mode) {
    return (mode & S_IXGRP) != 0;
}

bool isNormalFile(unsigned mode) {
    // A regular file of mode 0644 or 0744 passes. One of 0755 does not, as its group and other
    // execute bits count as system and hidden.
    return S_ISREG(mode) && !isHidden(mode) && !isSystem(mode);
}

namespace {

// Host errors as DOS errors: for a call on files and folders, and for a
// program that cannot be started. `none` where a column does not map one.
struct ErrnoRow {
    int error;
    DosError call;
    DosError start;
};
// The two columns differ where an errno means something else for a start: ENOTDIR is pathNotFound
// for a call but fileNotFound for a program.
constexpr ErrnoRow errnoTable[] = {
    {ENOENT, DosError::fileNotFound, DosError::fileNotFound},
    {ENOTDIR, DosError::pathNotFound, DosError::fileNotFound},
    {ENAMETOOLONG, DosError::pathNotFound, DosError::none},
    {ELOOP, DosError::pathNotFound, DosError::none},
    {EMFILE, DosError::tooManyOpenFiles, DosError::none},
    {ENFILE, DosError::tooManyOpenFiles, DosError::none},
    {EACCES, DosError::accessDenied, DosError::accessDenied},
    {EPERM, DosError::accessDenied, DosError::accessDenied},
    {EISDIR, DosError::accessDenied, DosError::accessDenied},
    {EBUSY, DosError::accessDenied, DosError::none},
    {ETXTBSY, DosError::accessDenied, DosError::accessDenied},
    {ENOEXEC, DosError::none, DosError::accessDenied},
    {EROFS, DosError::writeProtected, DosError::none},
    {EIO, DosError::generalFailure, DosError::none},
    {ENOMEM, DosError::insufficientMemory, DosError::insufficientMemory},
    {EAGAIN, DosError::none, DosError::insufficientMemory},
    {E2BIG, DosError::none, DosError::insufficientMemory},
    {EBADF, DosError::invalidHandle, DosError::none},
};

const ErrnoRow* rowFor(int error) {
    for (const ErrnoRow& row : errnoTable)
        if (row.error == error) return &row;
    return nullptr;
}

} // namespace

DosError dosError(int error, DosError otherwise) {
    const ErrnoRow* row = rowFor(error);
    // A row whose column is `none` counts as no row: ENOEXEC here gives `otherwise`, though
    // startError maps it to accessDenied.
    return row && row->call != DosError::none ? row->call : otherwise;
}

DosError startError(int error) {
    const ErrnoRow* row = rowFor(error);
    return row && row->start != DosError::none ? row->start : DosError::invalidFunction;
}

} // namespace posix

std::optional<std::string> posix::MachineState::findEntry(const std::string& folder,
                                                          const std::string& name, unsigned* mode) {
    // A watched listing answers alone, without asking the host, and `mode` is left as it was. The
    // caller has to take an untouched 0 as "not known".
    if (FolderListing* entries = cache.watchedListing(folder)) return entries->entryFor(name);
    struct stat st {};
    if (lstat(joinHost(folder, name).c_str(), &st) == 0) {
        // lstat describes a link itself, not its target, so a link's mode is not passed on. The
        // name still counts as found, even if the link leads nowhere.
        if (mode && !S_ISLNK(st.st_mode)) *mode = st.st_mode;
        return name;
    }
    // A watched listing of another folder stays: the dispatch loop comes
    // back to it. This folder is then listed once, for this lookup.
    if (cache.watchesOtherThan(folder)) {
        auto entries = listFolder(folder);
        if (!entries) return std::nullopt;
        return chooseEntry(*entries, name);
    }
    FolderListing* entries = cache.listing(folder);
    if (!entries) return std::nullopt;
    return entries->entryFor(name);
}

std::optional<std::string> posix::MachineState::currentDirectoryOf(char drive) const {
    auto it = drives.find(drive);
    if (it == drives.end()) return std::nullopt;
    return it->second.dosDir;
}

namespace {

// Whether `path` begins with the components of `prefix`.
bool startsWith(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
    // The size test comes first because std::equal would otherwise read past the end of a shorter
    // `path`. An empty prefix, the root, fits every path.
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

} // namespace

// A path that is not there still gives DosError::none, with a host path to create it under;
// callers must look at `parentFound` and `exists`.
DosError posix::MachineState::locate(std::string_view fullPath, Location& location) {
    cache.newCall();
    location = Location{};
    if (fullPath.size() < 2 || fullPath[1] != ':') return DosError::pathNotFound;
    const char drive = dospath::upper(fullPath[0]);
    auto it = drives.find(drive);
    if (it == drives.end()) return DosError::invalidDrive;
    const Drive& d = it->second;
    location.drive = drive;

    const std::string_view rest = fullPath.substr(2);
    const std::vector<std::string> components = posix::dosComponents(rest);
    // For "C:" alone `rest` is empty, and the test of `components` keeps back() from being called
    // on it.
    location.lastEmpty = components.empty() || rest.back() == '\\' || rest.back() == '/';

    // Folders that the current or the start-up directory inherited are taken
    // as they were found; only the components below them are looked up.
    std::string host = d.root;
    std::size_t known = 0;
    for (const auto& [dos, hostDir] :
         {std::pair{&d.dosDir, &d.hostDir}, std::pair{&d.startDos, &d.startHost}}) {
        const std::vector<std::string> prefix = posix::dosComponents(*dos);
        // The longer fitting prefix wins, and the current directory on a tie. With \FAX current
        // and \FAX\IN at start-up, \FAX\IN\X.REC starts from `startHost` with `known` 2, leaving
        // only X.REC to look up.
        if (prefix.size() > known && startsWith(components, prefix)) {
            known = prefix.size();
            host = *hostDir;
        }
    }

    // The folders on the way are found once until a program runs; the key
    // is the DOS path of each ("C:\\FAX").
    std::string key{drive, ':'};
    for (std::size_t i = 0; i < known; ++i)
        key += '\\' + components[i];
    bool found = true;
    struct stat st {};
    for (std::size_t i = known; i < components.size(); ++i) {
        const std::string& name = components[i];
        // After a closing separator no component is the last: in "C:\FAX\" FAX is treated as a
        // folder on the way.
        const bool last = i + 1 == components.size() && !location.lastEmpty;
        key += '\\' + name;
        if (found) {
            if (const std::string* cached = cache.foundFolder(key)) {
                host = *cached;
                if (last) {
                    location.exists = true;
                    // Only the file type is filled in; the permission bits stay clear and say
                    // nothing about the folder.
                    location.mode = S_IFDIR;
                }
                continue;
            }
        }
        std::optional<std::string> entry;
        unsigned mode = 0;
        if (found) entry = findEntry(host, name, last ? &location.mode : &mode);
        // Once a component is missing, the rest are added in capitals without a lookup, so the
        // host path is complete even for a name yet to be created.
        host = posix::joinHost(host, entry ? *entry : name);
        if (last) {
            location.exists = found && entry.has_value();
        } else if (found) {
            // A mode of 0 means findEntry did not learn it (a link, or a name taken from a
            // listing), so stat is asked, which follows links to a folder.
            found = entry &&
                    (mode ? S_ISDIR(mode) : stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
            // Only folders that exist are remembered; a missing one is looked up again by the next
            // call.
            if (found) cache.folderFound(key, host);
        }
    }
    // The last component never changes `found`, so this speaks of the folders above it, or of the
    // whole path when `lastEmpty` is set.
    location.parentFound = found;
    if (location.lastEmpty) {
        location.exists = found;
    } else if (known == components.size()) {
        // Here the path is the current or start-up directory itself, and the loop looked nothing
        // up. A watched listing vouches for the folder; otherwise the host is asked, since it may
        // have been removed meanwhile.
        if (cache.watchedListing(host)) {
            location.exists = true;
            location.mode = S_IFDIR;
        } else {
            location.exists = lstat(host.c_str(), &st) == 0;
            if (location.exists && !S_ISLNK(st.st_mode)) location.mode = st.st_mode;
        }
    }
    location.host = std::move(host);
    return DosError::none;
}

} // namespace tolvane::host
