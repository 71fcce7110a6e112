#include "host/posix_listing.h"

#include "host/dos_path.h"
#include "host/posix_state.h"

#include <algorithm>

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

// The extension of a host entry packed into a number: the count of its
// characters after the first dot, blanks at the end dropped, and those
// characters in capitals; nullopt for one of more than three characters,
// which no DOS name has.
std::optional<std::uint32_t> packedExtension(std::string_view entry) {
    const std::size_t dot = entry.find('.');
    std::string_view own =
        dot == std::string_view::npos ? std::string_view() : entry.substr(dot + 1);
    while (!own.empty() && own.back() == ' ')
        own.remove_suffix(1);
    if (own.size() > 3) return std::nullopt;
    std::uint32_t key = static_cast<std::uint32_t>(own.size()) << 24;
    for (std::size_t i = 0; i < own.size(); ++i)
        key |= static_cast<std::uint32_t>(static_cast<unsigned char>(dospath::upper(own[i])))
               << (8 * (2 - i));
    return key;
}

std::string unpackedExtension(std::uint32_t key) {
    std::string out(key >> 24, ' ');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>((key >> (8 * (2 - i))) & 0xFF);
    return out;
}

bool isDosName(const std::string& capitalName) {
    return dospath::isValidName(capitalName, false);
}

// The name part of a name as DOS compares it, not yet in capitals: what
// comes before the first dot, blanks at the end dropped ("Fax1 .b01" ->
// "Fax1").
std::string_view namePartOf(std::string_view name) {
    std::string_view part = name.substr(0, name.find('.'));
    while (!part.empty() && part.back() == ' ')
        part.remove_suffix(1);
    return part;
}

// The plain name part of a pattern whose extension has wildcards and whose
// name part has none ("FAX0001.B??" -> "FAX0001"), in capitals; empty for
// any other pattern.
std::string plainNamePart(std::string_view pattern) {
    const std::size_t dot = pattern.find('.');
    if (dot == std::string_view::npos || !dospath::hasWildcard(pattern.substr(dot + 1, 3)))
        return {};
    // A name part longer than DOS keeps (cut short when it is compared)
    // is left to the pass over the folder.
    const std::string_view part = namePartOf(pattern);
    if (!dospath::isValidName(part, false)) return {};
    return dospath::capitals(part);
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

std::optional<FolderListing> FolderListing::read(const std::string& folder) {
    struct Reader : FolderReader {
        FolderListing listing;
        std::map<std::uint32_t, std::vector<std::uint32_t>> packed;
        // Most entries have the extension of the one before.
        std::optional<std::uint32_t> last;
        std::vector<std::uint32_t>* positions = nullptr;

        // Room for as many names as that size holds; what is never filled
        // is never touched.
        void sized(std::size_t bytes) override {
            listing.names_.reserve(std::min<std::size_t>(bytes, std::size_t(1) << 26));
            listing.starts_.reserve(std::min<std::size_t>(bytes / 16, std::size_t(1) << 22));
        }
        void take(std::string_view name) override {
            const auto at = static_cast<std::uint32_t>(listing.starts_.size());
            listing.starts_.push_back(static_cast<std::uint32_t>(listing.names_.size()));
            listing.names_.append(name);
            const auto key = packedExtension(name);
            if (!key) return;
            if (key != last) positions = &packed[*(last = key)];
            positions->push_back(at);
        }
    } reader;
    if (!readFolder(folder, reader)) return std::nullopt;
    FolderListing& listing = reader.listing;
    listing.folder_ = folder;
    listing.starts_.push_back(static_cast<std::uint32_t>(listing.names_.size()));
    for (auto& [key, positions] : reader.packed)
        listing.byExtension_.emplace(unpackedExtension(key), std::move(positions));
    return std::move(listing);
}

// A group is made from the host's listing only while nothing has changed in
// it: every change builds the group it touches first.
FolderListing::Group& FolderListing::group(std::string_view extension) {
    auto it = groups_.find(extension);
    if (it != groups_.end()) return it->second;
    Group& made = groups_[std::string(extension)];
    if (const auto found = byExtension_.find(extension); found != byExtension_.end()) {
        for (const std::uint32_t at : found->second) {
            std::string name = dospath::capitals(listed(at));
            if (isDosName(name)) made.insert({std::move(name), std::string(listed(at))});
        }
    }
    return made;
}

std::set<std::string>& FolderListing::others() {
    if (!others_) {
        others_.emplace();
        for (std::size_t at = 0; at < listedCount(); ++at)
            if (!isDosName(dospath::capitals(listed(at)))) others_->emplace(listed(at));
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

void FolderListing::withNamePart(std::string_view namePart, const dospath::NamePattern& wanted,
                                 std::vector<Candidate>& out) {
    // The extensions the pattern takes, of the host's listing and of the
    // groups made since.
    const std::string part(namePart);
    const auto taken = [&](const std::string& extension) {
        return wanted.matches(extension.empty() ? part : part + '.' + extension);
    };
    std::vector<std::string> extensions;
    for (const auto& [extension, positions] : byExtension_)
        if (taken(extension)) extensions.push_back(extension);
    for (const auto& [extension, entries] : groups_)
        if (!byExtension_.count(extension) && taken(extension)) extensions.push_back(extension);
    // In a group the names of that name part lie between the name part
    // itself and it followed by '/': '.' and blanks sort below '/'.
    const std::string end = part + '/';
    for (const std::string& extension : extensions) {
        const Group& entries = group(extension);
        for (auto it = entries.lower_bound({part, part}); it != entries.end() && it->name < end;
             ++it)
            if (namePartOf(it->name) == namePart && wanted.matches(it->name)) out.push_back(*it);
    }
}

bool FolderListing::collect(std::string_view pattern, const std::string& after, std::size_t limit,
                            std::vector<Candidate>& out, bool& complete) {
    const dospath::NamePattern wanted(pattern);
    const std::size_t dot = pattern.find('.');
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1, 3);
    complete = true;
    // Each DOS name once, in search order, from the first above `after` on.
    const auto take = [&](const Candidate& candidate) {
        if ((!after.empty() && candidate.name <= after) ||
            (!out.empty() && out.back().name == candidate.name))
            return true;
        if (!wanted.matches(candidate.name)) return true;
        if (out.size() >= limit) return complete = false;
        out.push_back(candidate);
        return true;
    };
    if (!dospath::hasWildcard(extension)) {
        const Group& entries = group(extensionOf(pattern));
        auto it = after.empty() ? entries.begin() : entries.lower_bound({after, after});
        while (it != entries.end() && take(*it))
            ++it;
        return true;
    }
    if (const std::string namePart = plainNamePart(pattern); !namePart.empty()) {
        std::vector<Candidate> found;
        withNamePart(namePart, wanted, found);
        std::sort(found.begin(), found.end(), SearchOrder{});
        for (auto it = found.begin(); it != found.end() && take(*it); ++it) {
        }
        return true;
    }
    // Every extension may match: the groups made so far, and the rest of
    // the host's listing.
    for (std::size_t at = 0; at < listedCount(); ++at) {
        const std::string_view entry = listed(at);
        if (!wanted.matches(entry) || groups_.count(extensionOf(entry))) continue;
        std::string name = dospath::capitals(entry);
        if (isDosName(name)) out.push_back({std::move(name), std::string(entry)});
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
