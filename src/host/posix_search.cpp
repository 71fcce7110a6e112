// Directory searches on the POSIX machine: normal files whose host names
// are valid DOS names, matched with DOS wildcards regardless of case.
//
// The host lists a folder in no useful order, so the matches are given in
// the byte order of their capitalised names: the same folder always lists
// the same way.
#include "host/dos_path.h"
#include "host/posix_state.h"

#include <cerrno>
#include <map>
#include <sys/stat.h>

namespace tolvane::host {

DosError PosixMachine::findFirst(std::string_view fullPattern, FindData& found) {
    State& s = *state_;
    found = FindData{};
    const std::string_view pattern = dospath::lastComponent(fullPattern);
    State::Location folder;
    if (const DosError error = s.locate(dospath::directoryOf(fullPattern), folder);
        error != DosError::none)
        return s.fail(error);
    struct stat st {};
    if (!folder.exists || stat(folder.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return s.fail(DosError::pathNotFound);
    if (pattern.empty()) return s.fail(DosError::noMoreFiles);

    const auto entries = posix::listFolder(folder.host);
    if (!entries) return s.fail(posix::dosError(errno, DosError::pathNotFound));

    // Each DOS name once, standing for the entry that a later open of that
    // name finds (the exact capitalised spelling first).
    std::map<std::string, std::string> byName;
    for (const std::string& entry : *entries) {
        std::string name = dospath::capitals(entry);
        if (!dospath::isValidName(name, false) || !dospath::matches(pattern, name)) continue;
        auto [it, added] = byName.emplace(std::move(name), entry);
        if (!added && it->second != it->first && (entry == it->first || entry < it->second))
            it->second = entry;
    }
    for (const auto& [name, entry] : byName) {
        if (stat(posix::joinHost(folder.host, entry).c_str(), &st) == 0 &&
            posix::isNormalFile(st.st_mode))
            found.pending.push_back(name);
    }
    return findNext(found);
}

DosError PosixMachine::findNext(FindData& found) {
    if (found.pending.empty()) return state_->fail(DosError::noMoreFiles);
    found.name = std::move(found.pending.front());
    found.pending.erase(found.pending.begin());
    return DosError::none;
}

} // namespace tolvane::host
