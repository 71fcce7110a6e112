// Directory searches on the POSIX machine: normal files whose host names
// are valid DOS names, matched with DOS wildcards regardless of case.
//
// The host lists a folder in no useful order, so the matches are given in
// the byte order of their capitalised names: the same folder always lists
// the same way. The searches take the folder's kept listing (posix_folder_cache.h),
// which holds the entries of each extension in that order: a pattern with a
// plain extension ("*.REC") gives its first matches from there without a
// pass over the folder, and the rest a few at a time as they are asked
// for. Whether a match is a normal file is looked at only as it is given.
// A name without wildcards is looked up without any listing when it is
// there as spelt.
#include "host/dos_path.h"
#include "host/posix_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>
#include <sys/stat.h>

namespace tolvane::host {

namespace {

using dospath::hasWildcard;
using posix::Candidate;

// The matches taken from a listing at a time, where they come in order.
constexpr std::size_t batch = 8;

// A pattern that can match one name only, that name itself.
bool isPlainName(std::string_view pattern) {
    return !hasWildcard(pattern) && pattern.back() != '.' &&
           dospath::capitals(pattern) == pattern && dospath::isValidName(pattern, false);
}

// The folder a search pattern looks in; pathNotFound when it is none. A
// folder whose listing is watched, or one found before, is known to be a
// folder.
DosError locateFolder(posix::MachineState& s, std::string_view fullPattern,
                      posix::MachineState::Location& folder) {
    if (const DosError error = s.locate(dospath::directoryOf(fullPattern), folder);
        error != DosError::none)
        return s.fail(error);
    if (!folder.exists) return s.fail(DosError::pathNotFound);
    if (S_ISDIR(folder.mode) || s.cache.watchedListing(folder.host)) return DosError::none;
    struct stat st {};
    if (stat(folder.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return s.fail(DosError::pathNotFound);
    return DosError::none;
}

// The local time of a file's last write, as a directory entry keeps it.
DateTime writtenAt(time_t mtime) {
    tm local{};
    if (!localtime_r(&mtime, &local)) return fileTime(DateTime{1980, 1, 1, 0, 0, 0, 0});
    return fileTime(DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                             local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, 0});
}

// A search's own state: the matches still to give, from `next_` on, each a
// DOS name and the entry it stands for; whether they are in order yet; the
// folder they are in; and the pattern, while more are to be taken from the
// folder's listing after these.
class PosixSearch : public FileSearch::Source {
  public:
    PosixSearch(posix::MachineState& state, std::string folder)
        : s_(state), folder_(std::move(folder)) {}

    // The first matches: the entry a plain name finds, or those a listing
    // gives. pathNotFound (or the listing's refusal) when it cannot be read.
    DosError begin(std::string_view pattern);
    DosError next(FoundFile& found) override;

  private:
    // Puts the matches from `next_` on in order, each DOS name once and
    // none with the name of the one given (or passed over) last. Only for
    // next_ > 0.
    void putInOrder();

    posix::MachineState& s_;
    std::string folder_;
    std::vector<Candidate> pending_;
    std::size_t next_ = 0;
    bool ordered_ = false;
    std::string pattern_;
};

DosError PosixSearch::begin(std::string_view pattern) {
    if (isPlainName(pattern)) {
        if (auto entry = s_.findEntry(folder_, std::string(pattern)))
            pending_.push_back({std::string(pattern), std::move(*entry)});
        ordered_ = true;
        return DosError::none;
    }
    posix::FolderListing* entries = s_.cache.listing(folder_);
    if (!entries) return s_.failErrno(errno, DosError::pathNotFound);
    bool complete = true;
    ordered_ = entries->collect(pattern, {}, batch, pending_, complete);
    if (!complete) pattern_ = pattern;
    // The first in order to the front; the rest wait.
    if (!ordered_) {
        auto first = std::min_element(pending_.begin(), pending_.end(), posix::SearchOrder{});
        if (first != pending_.end()) std::iter_swap(pending_.begin(), first);
    }
    return DosError::none;
}

void PosixSearch::putInOrder() {
    const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(next_);
    std::sort(first, pending_.end(), posix::SearchOrder{});
    const auto sameName = [](const Candidate& a, const Candidate& b) { return a.name == b.name; };
    pending_.erase(std::unique(first - 1, pending_.end(), sameName), pending_.end());
    ordered_ = true;
}

DosError PosixSearch::next(FoundFile& found) {
    s_.cache.newCall();
    struct stat st {};
    for (;;) {
        if (next_ == pending_.size() && !pattern_.empty()) {
            // The next few, from a listing as it is now.
            const std::string after = pending_.back().name;
            pending_.clear();
            next_ = 0;
            posix::FolderListing* entries = s_.cache.listing(folder_);
            if (!entries) {
                pattern_.clear();
                return s_.failErrno(errno, DosError::pathNotFound);
            }
            bool complete = true;
            entries->collect(pattern_, after, batch, pending_, complete);
            if (complete) pattern_.clear();
        }
        if (next_ == pending_.size()) break;
        if (next_ > 0 && !ordered_) putInOrder();
        if (next_ == pending_.size()) break;
        Candidate& match = pending_[next_++];
        if (stat(posix::joinHost(folder_, match.entry).c_str(), &st) == 0 &&
            posix::isNormalFile(st.st_mode)) {
            found.name = match.name;
            found.written = writtenAt(st.st_mtime);
            return DosError::none;
        }
    }
    return s_.fail(DosError::noMoreFiles);
}

} // namespace

DosError PosixMachine::findFirst(std::string_view fullPattern, FileSearch& search) {
    State& s = *state_;
    search = FileSearch{};
    const std::string_view pattern = dospath::lastComponent(fullPattern);
    State::Location folder;
    if (const DosError error = locateFolder(s, fullPattern, folder); error != DosError::none)
        return error;
    if (pattern.empty()) return s.fail(DosError::noMoreFiles);
    auto source = std::make_unique<PosixSearch>(s, std::move(folder.host));
    if (const DosError error = source->begin(pattern); error != DosError::none) return error;
    search = FileSearch(std::move(source));
    return search.next();
}

DosError PosixMachine::listEntries(std::string_view fullPattern,
                                   std::vector<DirectoryEntry>& entries) {
    State& s = *state_;
    entries.clear();
    State::Location folder;
    if (const DosError error = locateFolder(s, fullPattern, folder); error != DosError::none)
        return error;
    struct stat st {};
    posix::FolderListing* listed = s.cache.listing(folder.host);
    if (!listed) return s.failErrno(errno, DosError::pathNotFound);
    std::vector<Candidate> matches;
    bool complete = true;
    if (!listed->collect(dospath::lastComponent(fullPattern), {}, SIZE_MAX, matches, complete))
        std::sort(matches.begin(), matches.end(), posix::SearchOrder{});
    for (const Candidate& match : matches) {
        if (!entries.empty() && entries.back().name == match.name) continue;
        if (stat(posix::joinHost(folder.host, match.entry).c_str(), &st) != 0) continue;
        DirectoryEntry entry;
        entry.name = match.name;
        entry.directory = S_ISDIR(st.st_mode);
        entry.readOnly = posix::isReadOnly(st.st_mode);
        // A folder's execute bits are its own business, not attributes.
        entry.hidden = !entry.directory && posix::isHidden(st.st_mode);
        entry.system = !entry.directory && posix::isSystem(st.st_mode);
        entries.push_back(std::move(entry));
    }
    return DosError::none;
}

} // namespace tolvane::host
