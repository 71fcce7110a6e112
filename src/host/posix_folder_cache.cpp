// The POSIX machine's folder cache: the kept folder listing and the watch
// that keeps it true: on Linux an inotify watch on the folder tells what was created,
// renamed or deleted in it since the listing, by this process, its children
// or anyone else. Elsewhere a listing serves a short while only.
#include "host/posix_folder_cache.h"

#include "host/host_process.h"
#include "host/posix_state.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/inotify.h>
#include <sys/vfs.h>
#endif

namespace tolvane::host {

namespace {

// How long a listing that no watch follows may serve.
constexpr std::int64_t unwatchedLife = 20'000'000; // ns

// The size of a folder (as the host gives it) from which on it is watched
// at its first listing: some thousands of entries.
constexpr off_t largeFolder = 64 * 1024;

// A host path split into its folder and its last name ("/a/b" -> "/a", "b").
std::pair<std::string_view, std::string_view> splitHost(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {{}, path};
    return {slash == 0 ? path.substr(0, 1) : path.substr(0, slash), path.substr(slash + 1)};
}

#if defined(__linux__)
// Names made in the folder or moved into it; names deleted or moved out;
// the folder itself deleted or moved.
constexpr std::uint32_t watchedEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Whether the folder's file system is one whose changes all pass through
// this host's kernel, so that a watch sees them: not a network file system,
// where another host's changes never reach it, nor one of user space.
bool watchSeesEverything(const std::string& folder) {
    struct statfs fs {};
    if (statfs(folder.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
    case 0x01021994UL: // tmpfs
    case 0x794C7630UL: // overlayfs
    case 0xF2F52010UL: // f2fs
    case 0x2FC12FC1UL: // zfs
    case 0x3153464AUL: // jfs
    case 0x52654973UL: // reiserfs
    case 0x4D44UL:     // vfat
    case 0x2011BAB0UL: // exfat
    case 0x5346544EUL: // ntfs
    case 0x7366746EUL: // ntfs3
        return true;
    default:
        return false;
    }
}

// Reads what the watch holds and hands each event to `apply` until it
// answers false. False when an event was refused or the reading failed;
// true once the queue is empty.
template <typename Apply> bool readEvents(int fd, Apply apply) {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        if (got == 0) return false;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (!apply(*event)) return false;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        // Room was left: the queue was empty when it was read.
        if (static_cast<std::size_t>(got) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer)
            return true;
    }
}
#endif

} // namespace

namespace posix {

FolderCache::~FolderCache() {
    if (watchFd_ >= 0) ::close(watchFd_);
}

void FolderCache::dropListing() {
    if (kept_) relist_ = kept_->folder();
    kept_.reset();
    watching_ = false;
}

bool FolderCache::catchUp() {
    if (caughtUp_ == calls_) return true;
    caughtUp_ = calls_;
#if defined(__linux__)
    return readEvents(watchFd_, [this](const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) return false;
        if (event.wd != watchId_) return true; // a watch given up earlier
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) return false;
        if (event.len == 0) return false;
        const std::string_view name(event.name); // padded with NULs
        if (event.mask & (IN_CREATE | IN_MOVED_TO))
            kept_->added(name);
        else if (event.mask & (IN_DELETE | IN_MOVED_FROM))
            kept_->removed(name);
        else
            return false;
        return true;
    });
#else
    return false;
#endif
}

FolderListing* FolderCache::watchedListing(const std::string& folder) {
    if (!watching_ || !kept_ || kept_->folder() != folder) return nullptr;
    if (catchUp()) return &*kept_;
    dropListing();
    return nullptr;
}

FolderListing* FolderCache::listing(const std::string& folder) {
    if (kept_ && kept_->folder() == folder) {
        if (watching_) {
            if (catchUp()) return &*kept_;
        } else if (process::monotonicNanoseconds() - keptAt_ < unwatchedLife) {
            return &*kept_;
        }
    }
    dropListing();
#if defined(__linux__)
    // A folder is watched once it is listed again in the run, or at once
    // when it is so large that a second listing would cost more than the
    // watch: a watch costs a process that lists a folder only once more
    // than it saves (the host takes a few milliseconds longer to end a
    // process that has one). The watch begins before the listing, and what
    // it saw before the listing began is passed over: the listing shows it.
    // What happens while the host lists the folder may or may not be in the
    // listing; its events then make it true either way.
    bool wanted = folder == relist_;
    if (!wanted) {
        struct stat st {};
        wanted = stat(folder.c_str(), &st) == 0 && st.st_size >= largeFolder;
    }
    if (watchId_ >= 0) {
        inotify_rm_watch(watchFd_, watchId_);
        watchId_ = -1;
    }
    if (!noWatch_ && wanted && watchSeesEverything(folder)) {
        if (watchFd_ < 0) watchFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        noWatch_ = watchFd_ < 0;
        if (watchFd_ >= 0) watchId_ = inotify_add_watch(watchFd_, folder.c_str(), watchedEvents);
        watching_ =
            watchId_ >= 0 && readEvents(watchFd_, [](const inotify_event&) { return true; });
    }
#endif
    auto entries = FolderListing::read(folder);
    // The watch's descriptor may have been the last one to be had.
    if (!entries && errno == EMFILE && releaseWatch()) entries = FolderListing::read(folder);
    if (!entries) {
        watching_ = false;
        return nullptr;
    }
    caughtUp_ = calls_;
    kept_ = std::move(entries);
    keptAt_ = process::monotonicNanoseconds();
    return &*kept_;
}

void FolderCache::noteAdded(const std::string& hostPath) {
    const auto [folder, name] = splitHost(hostPath);
    if (kept_ && kept_->folder() == folder) kept_->added(name);
}

void FolderCache::noteRemoved(const std::string& hostPath) {
    const auto [folder, name] = splitHost(hostPath);
    if (kept_ && kept_->folder() == folder) kept_->removed(name);
}

bool FolderCache::watchesOtherThan(const std::string& folder) const {
    return watching_ && kept_ && kept_->folder() != folder;
}

const std::string* FolderCache::foundFolder(std::string_view dosPath) const {
    const auto found = folders_.find(dosPath);
    return found == folders_.end() ? nullptr : &found->second;
}

void FolderCache::folderFound(const std::string& dosPath, const std::string& hostFolder) {
    folders_.emplace(dosPath, hostFolder);
}

void FolderCache::programRan() {
    folders_.clear();
    if (!watching_) dropListing();
}

void FolderCache::timePassed() {
    folders_.clear();
    if (!watching_) dropListing();
}

bool FolderCache::releaseWatch() {
    if (watchFd_ < 0) return false;
    ::close(watchFd_);
    watchFd_ = watchId_ = -1;
    noWatch_ = true;
    dropListing();
    return true;
}

} // namespace posix

} // namespace tolvane::host
