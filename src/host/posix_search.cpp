// Directory searches on the POSIX machine: normal files whose host names
// are valid DOS names, matched with DOS wildcards regardless of case.
//
// The host lists a folder in no useful order, so the matches are given in
// the byte order of their capitalised names: the same folder always lists
// the same way. The first match is picked out of the listing in one go;
// the rest are put in order only when they are asked for, and whether a
// match is a normal file is looked at only as it is given. So the first
// match in a large folder costs one listing and one look, and a name
// without wildcards is looked up without any listing when it is there as
// spelt.
#include "host/dos_path.h"
#include "host/posix_state.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace tolvane::host {

namespace {

using Candidate = FindData::Candidate;
using dospath::hasWildcard;

// A pattern that can match one name only, that name itself.
bool isPlainName(std::string_view pattern) {
    return !hasWildcard(pattern) && pattern.back() != '.' &&
           dospath::capitals(pattern) == pattern && dospath::isValidName(pattern, false);
}

// The order of the matches. Of several entries with one DOS name, the one
// that a later open of that name finds comes first and stands for them: the
// exact capitalised spelling, or else the lowest.
bool before(const Candidate& a, const Candidate& b) {
    if (a.name != b.name) return a.name < b.name;
    const bool aExact = a.entry == a.name, bExact = b.entry == b.name;
    if (aExact != bExact) return aExact;
    return a.entry < b.entry;
}

// Puts the matches from `next` on in order, each DOS name once and none
// with the name of the one given (or passed over) last. Only for next > 0.
void putInOrder(FindData& found) {
    auto& pending = found.pending;
    const auto first = pending.begin() + static_cast<std::ptrdiff_t>(found.next);
    std::sort(first, pending.end(), before);
    const auto sameName = [](const Candidate& a, const Candidate& b) { return a.name == b.name; };
    pending.erase(std::unique(first - 1, pending.end(), sameName), pending.end());
    found.ordered = true;
}

// The folder a search pattern looks in; pathNotFound when it is none.
DosError locateFolder(posix::MachineState& s, std::string_view fullPattern,
                      posix::MachineState::Location& folder) {
    if (const DosError error = s.locate(dospath::directoryOf(fullPattern), folder);
        error != DosError::none)
        return s.fail(error);
    struct stat st {};
    if (!folder.exists || stat(folder.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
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

    const std::vector<std::string>* entries = s.listing(found.folder);
    if (!entries) return s.failErrno(errno, DosError::pathNotFound);
    const dospath::NamePattern wanted(pattern);
    for (const std::string& entry : *entries) {
        if (!wanted.matches(entry)) continue;
        std::string name = dospath::capitals(entry);
        if (dospath::isValidName(name, false)) found.pending.push_back({std::move(name), entry});
    }
    // The first in order to the front; the rest wait.
    auto first = std::min_element(found.pending.begin(), found.pending.end(), before);
    if (first != found.pending.end()) std::iter_swap(found.pending.begin(), first);
    return findNext(found);
}

DosError PosixMachine::findNext(FindData& found) {
    struct stat st {};
    while (found.next < found.pending.size()) {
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
    return state_->fail(DosError::noMoreFiles);
}

DosError PosixMachine::listEntries(std::string_view fullPattern,
                                   std::vector<DirectoryEntry>& entries) {
    State& s = *state_;
    entries.clear();
    State::Location folder;
    if (const DosError error = locateFolder(s, fullPattern, folder); error != DosError::none)
        return error;
    struct stat st {};
    const std::vector<std::string>* listed = s.listing(folder.host);
    if (!listed) return s.failErrno(errno, DosError::pathNotFound);
    const dospath::NamePattern wanted(dospath::lastComponent(fullPattern));
    std::vector<Candidate> matches;
    for (const std::string& entry : *listed) {
        std::string name = dospath::capitals(entry);
        if (wanted.matches(entry) && dospath::isValidName(name, false))
            matches.push_back({std::move(name), entry});
    }
    std::sort(matches.begin(), matches.end(), before);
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
