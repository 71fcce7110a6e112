/*
 * Answers which host entry a DOS name stands for and which entries match a search pattern, out of
 * one listing of a folder. The listing is sorted on demand into groups by extension, while entries
 * whose capitals are no valid DOS name go to a set apart. Changes reported later are applied to
 * those two and not to the listing itself, which stays as the host gave it. Once a group exists,
 * it and not the listing tells the truth for its extension.
 */
#include "host/posix_listing.h"

#include "host/dos_path.h"

namespace tolvane::host::posix {

namespace {

// The extension of a name or pattern as DOS compares it: what follows the
// first dot, at most three characters, in capitals, blanks at the end
// dropped ("X.REC" -> "REC", "X" -> "").
std::string extensionOf(std::string_view name) {
    const std::size_t dot = name.find('.');
    std::string out =
        dot == std::string_view::npos ? std::string() : dospath::capitals(name.substr(dot + 1, 3));
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Whether an entry's extension is `extension` (in capitals), without
// making a copy of it.
bool hasExtension(std::string_view entry, std::string_view extension) {
    const std::size_t dot = entry.find('.');
    std::string_view own =
        dot == std::string_view::npos ? std::string_view() : entry.substr(dot + 1);
    while (!own.empty() && own.back() == ' ')
        own.remove_suffix(1);
    // Nothing is cut to three characters here, so "x.text" stays out of group "TEX".
    if (own.size() != extension.size()) return false;
    for (std::size_t i = 0; i < own.size(); ++i)
        if (dospath::upper(own[i]) != extension[i]) return false;
    return true;
}

bool isDosName(const std::string& capitalName) {
    return dospath::isValidName(capitalName, false);
}

} // namespace

bool SearchOrder::operator()(const Candidate& a, const Candidate& b) const {
    if (a.name != b.name) return a.name < b.name;
    // The exact spelling comes first among entries of one name, so lower_bound({name, name}) lands
    // on the best of them.
    const bool aExact = a.entry == a.name, bExact = b.entry == b.name;
    if (aExact != bExact) return aExact;
    return a.entry < b.entry;
}

FolderListing::FolderListing(std::string folder, std::vector<std::string> entries)
    : folder_(std::move(folder)), listed_(std::move(entries)) {}

// A group is made from the host's listing only while nothing has changed in
// it: every change builds the group it touches first.
FolderListing::Group& FolderListing::group(std::string_view extension) {
    auto it = groups_.find(extension);
    if (it != groups_.end()) return it->second;
    // Kept even when it stays empty, so that a second question does not go through the listing
    // again.
    Group& made = groups_[std::string(extension)];
    for (const std::string& entry : listed_) {
        if (!hasExtension(entry, extension)) continue;
        std::string name = dospath::capitals(entry);
        if (isDosName(name)) made.insert({std::move(name), entry});
    }
    return made;
}

std::set<std::string>& FolderListing::others() {
    if (!others_) {
        others_.emplace();
        for (const std::string& entry : listed_)
            if (!isDosName(dospath::capitals(entry))) others_->insert(entry);
    }
    return *others_;
}

std::optional<std::string> FolderListing::entryFor(const std::string& name) {
    if (isDosName(name)) {
        const Group& entries = group(extensionOf(name));
        // With "a.txt" and "A.txt" in the folder, "A.TXT" has no exact entry and gets "A.txt", the
        // first in byte order.
        const auto it = entries.lower_bound({name, name});
        if (it == entries.end() || it->name != name) return std::nullopt;
        return it->entry;
    }
    // An exact entry may still follow the first match by capitals, so the loop goes on after
    // finding one.
    const std::string* best = nullptr;
    for (const std::string& entry : others()) {
        if (entry == name) return entry;
        if (entry.size() == name.size() && dospath::capitals(entry) == name && !best) best = &entry;
    }
    if (!best) return std::nullopt;
    return *best;
}

// True means `out` is in name order, one entry a name, begun after `after` and held to `limit`.
// False means it is unsorted, may repeat names, and neither `after` nor `limit` was applied.
bool FolderListing::collect(std::string_view pattern, const std::string& after, std::size_t limit,
                            std::vector<Candidate>& out, bool& complete) {
    const dospath::NamePattern wanted(pattern);
    const std::size_t dot = pattern.find('.');
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1, 3);
    complete = true;
    if (!dospath::hasWildcard(extension)) {
        const Group& entries = group(extensionOf(pattern));
        auto it = after.empty() ? entries.begin() : entries.lower_bound({after, after});
        for (; it != entries.end(); ++it) {
            if (it->name == after || (!out.empty() && out.back().name == it->name)) continue;
            if (!wanted.matches(it->name)) continue;
            // Tested only once a further match is at hand: with limit 2, two matches leave
            // `complete` true and a third makes it false.
            if (out.size() >= limit) {
                complete = false;
                break;
            }
            out.push_back(*it);
        }
        return true;
    }
    // Every extension may match: the groups made so far, and the rest of
    // the host's listing.
    for (const std::string& entry : listed_) {
        // A group already made is skipped here, since the listing may be out of date for it: after
        // removed("X.REC") the listing still has that entry, but group "REC" does not.
        if (!wanted.matches(entry) || groups_.count(extensionOf(entry))) continue;
        std::string name = dospath::capitals(entry);
        if (isDosName(name)) out.push_back({std::move(name), entry});
    }
    for (const auto& [key, entries] : groups_)
        for (const Candidate& candidate : entries)
            if (wanted.matches(candidate.name)) out.push_back(candidate);
    return false;
}

void FolderListing::added(std::string_view entry) {
    std::string name = dospath::capitals(entry);
    // The group is fetched before the argument is built, so `name` is read before it is moved
    // from.
    if (isDosName(name))
        group(extensionOf(name)).insert({std::move(name), std::string(entry)});
    else
        others().insert(std::string(entry));
}

void FolderListing::removed(std::string_view entry) {
    std::string name = dospath::capitals(entry);
    // Only the entry spelled exactly so goes: removing "x.rec" leaves "X.REC" in place.
    if (isDosName(name))
        group(extensionOf(name)).erase({std::move(name), std::string(entry)});
    else
        others().erase(std::string(entry));
}

} // namespace tolvane::host::posix
