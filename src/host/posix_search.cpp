// Directory searches on the POSIX machine: normal files whose host names
// are valid DOS names, matched with DOS wildcards regardless of case.
//
// The host lists a folder in no useful order, so the matches are given in
// the byte order of their capitalised names: the same folder always lists
// the same way. The searches take the folder's kept listing (posix_state.h),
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
#include <sys/stat.h>

namespace tolvane::host {

namespace {

using Candidate = FindData::Candidate;
using dospath::hasWildcard;

// The matches taken from a listing at a time, where they come in order.
constexpr std::size_t batch = 8;

// A pattern that can match one name only, that name itself.
bool isPlainName(std::string_view pattern) {
    return !hasWildcard(pattern) && pattern.back() != '.' &&
           dospath::capitals(pattern) == pattern && dospath::isValidName(pattern, false);
}

// Puts the matches from `next` on in order, each DOS name once and none
// with the name of the one given (or passed over) last. Only for next > 0.
void putInOrder(FindData& found) {
    auto& pending = found.pending;
    const auto first = pending.begin() + static_cast<std::ptrdiff_t>(found.next);
    std::sort(first, pending.end(), posix::SearchOrder{});
    const auto sameName = [](const Candidate& a, const Candidate& b) { return a.name == b.name; };
    pending.erase(std::unique(first - 1, pending.end(), sameName), pending.end());
    found.ordered = true;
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
    if (S_ISDIR(folder.mode) || s.watchedListing(folder.host)) return DosError::none;
    struct stat st {};
    if (stat(folder.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return s.fail(DosError::pathNotFound);
    return DosError::none;
}

} // namespace

DosError PosixMachine::findFirst(std::string_view fullPattern, FindData& found) {
    State& s = *state_;
    found = FindData{};
    const std::string_view pattern = dospath::lastComponent(fullPattern);
    State::Location folder;
    if (const DosError error = locateFolder(s, fullPattern, folder); error != DosError::none)
        return error;
    if (pattern.empty()) return s.fail(DosError::noMoreFiles);
    found.folder = std::move(folder.host);

    if (isPlainName(pattern)) {
        if (auto entry = s.findEntry(found.folder, std::string(pattern)))
            found.pending.push_back({std::string(pattern), std::move(*entry)});
        found.ordered = true;
        return findNext(found);
    }

    posix::FolderListing* entries = s.listing(found.folder);
    if (!entries) return s.failErrno(errno, DosError::pathNotFound);
    bool complete = true;
    found.ordered = entries->collect(pattern, {}, batch, found.pending, complete);
    if (!complete) found.pattern = pattern;
    // The first in order to the front; the rest wait.
    if (!found.ordered) {
        auto first =
            std::min_element(found.pending.begin(), found.pending.end(), posix::SearchOrder{});
        if (first != found.pending.end()) std::iter_swap(found.pending.begin(), first);
    }
    return findNext(found);
}

DosError PosixMachine::findNext(FindData& found) {
    State& s = *state_;
    s.newCall();
    struct stat st {};
    for (;;) {
        if (found.next == found.pending.size() && !found.pattern.empty()) {
            // The next few, from a listing as it is now.
            const std::string after = found.pending.back().name;
            found.pending.clear();
            found.next = 0;
            posix::FolderListing* entries = s.listing(found.folder);
            if (!entries) {
                found.pattern.clear();
                return s.failErrno(errno, DosError::pathNotFound);
            }
            bool complete = true;
            entries->collect(found.pattern, after, batch, found.pending, complete);
            if (complete) found.pattern.clear();
        }
        if (found.next == found.pending.size()) break;
        if (found.next > 0 && !found.ordered) putInOrder(found);
        if (found.next == found.pending.size()) break;
        Candidate& match = found.pending[found.next++];
        if (stat(posix::joinHost(found.folder, match.entry).c_str(), &st) == 0 &&
            posix::isNormalFile(st.st_mode)) {
            found.name = match.name;
            return DosError::none;
        }
    }
    found.name.clear();
    return s.fail(DosError::noMoreFiles);
}

DosError PosixMachine::listEntries(std::string_view fullPattern,
                                   std::vector<DirectoryEntry>& entries) {
    State& s = *state_;
    entries.clear();
    State::Location folder;
    if (const DosError error = locateFolder(s, fullPattern, folder); error != DosError::none)
        return error;
    struct stat st {};
    posix::FolderListing* listed = s.listing(folder.host);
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
