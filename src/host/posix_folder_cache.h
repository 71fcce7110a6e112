// What the POSIX machine keeps of the folders it has looked at, between its
// calls: the listing of one folder (watched where the host can, so that it
// stays true) and the host folders that DOS folder paths were found to be.
// Only src/host/posix_*.cpp and the host tests include this.
#pragma once

#include "host/posix_listing.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::host::posix {

class FolderCache {
  public:
    FolderCache() = default;
    FolderCache(const FolderCache&) = delete;
    FolderCache& operator=(const FolderCache&) = delete;
    ~FolderCache();

    // A call of the machine begins: changes made before it will be seen.
    // The watch is read once a call, at the first look at the listing.
    void newCall() { ++calls_; }

    // The entries of a host folder (nullptr, errno set, when it cannot be
    // read), kept for the lookups and searches after it: the dispatch loop
    // asks the fax folder the same questions pass after pass. A folder that
    // has to be listed a second time, or a large one, is watched where the
    // host can (inotify): its kept listing then follows what anyone
    // creates, renames or deletes in it for as long as the cache lasts; an
    // event it cannot follow with certainty (the queue overflowed, the
    // folder itself moved or went) drops it for a fresh listing. Without a
    // watch it serves until programRan() or timePassed(), and for 20 ms at
    // most. One folder's listing is kept at a time.
    FolderListing* listing(const std::string& folder);
    // The kept listing of a folder when it is watched and still true (the
    // folder then exists and is a folder); nullptr otherwise.
    FolderListing* watchedListing(const std::string& folder);
    // Whether a watched listing of a folder other than this one is kept
    // (a lookup elsewhere then lists its folder without dropping it).
    bool watchesOtherThan(const std::string& folder) const;

    // The machine made or deleted the entry at a host path: applied to the
    // kept listing of its folder at once.
    void noteAdded(const std::string& hostPath);
    void noteRemoved(const std::string& hostPath);

    // The host folder a DOS folder path ("C:\FAX") was found to be; nullptr
    // when it is not known.
    const std::string* foundFolder(std::string_view dosPath) const;
    void folderFound(const std::string& dosPath, const std::string& hostFolder);

    // A program has run: what it may have changed is looked at afresh (the
    // folders found, an unwatched listing).
    void programRan();
    // Time has passed (a wait for a key): the same.
    void timePassed();
    // Gives the watch's descriptor back (for a run out of descriptors),
    // and watches nothing from then on; false when there was none to give.
    bool releaseWatch();

  private:
    // Applies what the watch has seen since it was last asked; false when
    // the kept listing cannot follow it.
    bool catchUp();
    void dropListing();

    std::optional<FolderListing> kept_;
    std::int64_t keptAt_ = 0; // monotonic nanoseconds
    bool watching_ = false;   // the watch follows the kept listing's folder
    // The watch: an inotify descriptor (-1 when there is none yet or it
    // cannot be had) and the folder's watch in it.
    int watchFd_ = -1;
    int watchId_ = -1;
    bool noWatch_ = false; // the host has none to give
    std::string relist_;   // the folder of the listing thrown away last
    std::uint64_t calls_ = 0;
    std::uint64_t caughtUp_ = 0;
    std::map<std::string, std::string, std::less<>> folders_;
};

} // namespace tolvane::host::posix
