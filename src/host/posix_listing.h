// The entries of a host folder, kept between lookups: an entry found by its
// DOS name, and the matches of a pattern given in search order, without a
// pass over the whole folder where the pattern's extension or its name part
// has no wildcard. Only src/host/posix_* and the host tests include this.
#pragma once

#include "host/dos_path.h"
#include "host/machine.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::host::posix {

// A DOS name and the host entry it stands for.
struct Candidate {
    std::string name;
    std::string entry;
};

// The order of search matches: by DOS name; of several entries with one DOS
// name, the one that a later open of that name finds comes first and stands
// for them (the exact capitalised spelling, or else the lowest).
struct SearchOrder {
    bool operator()(const Candidate& a, const Candidate& b) const;
};

class FolderListing {
  public:
    FolderListing() = default;
    // A host folder as the host lists it ("." and ".." left out); nullopt
    // (errno set) when it cannot be read.
    static std::optional<FolderListing> read(const std::string& folder);

    const std::string& folder() const { return folder_; }

    // Of the entries, the one that a DOS name (in capitals) finds: the entry
    // spelt exactly so, else the first in byte order whose capitals equal
    // the name.
    std::optional<std::string> entryFor(const std::string& name);

    // The entries that are valid DOS names and match a pattern (one
    // component, wildcards allowed), each DOS name once. Where the pattern's
    // extension or its name part has no wildcard ("*.REC", "FAX0001.B??"),
    // they come in search order, from the first DOS name above `after` on
    // (all of them when it is empty), and at most `limit` of them;
    // `complete` then tells whether none is left. Otherwise they come all at
    // once and in no order. Gives whether they are in order.
    bool collect(std::string_view pattern, const std::string& after, std::size_t limit,
                 std::vector<Candidate>& out, bool& complete);

    // An entry that has appeared in the folder, or gone from it; either may
    // be known already.
    void added(std::string_view entry);
    void removed(std::string_view entry);

  private:
    using Group = std::set<Candidate, SearchOrder>;
    // The entries that are valid DOS names with one extension (in capitals,
    // blanks at the end dropped), made from the host's listing when first
    // asked for and kept up to date from then on.
    Group& group(std::string_view extension);
    // The entries that are no valid DOS names.
    std::set<std::string>& others();
    // The positions of the host's entries of each extension (in capitals,
    // blanks at the end dropped; one of more than three characters is no
    // DOS name's), noted as the host lists them.
    using Positions = std::map<std::string, std::vector<std::uint32_t>, std::less<>>;
    // The host's entry at a position.
    std::string_view listed(std::size_t at) const {
        return std::string_view(names_).substr(starts_[at], starts_[at + 1] - starts_[at]);
    }
    std::size_t listedCount() const { return starts_.empty() ? 0 : starts_.size() - 1; }
    // The entries that are valid DOS names with a name part (in capitals,
    // blanks at the end dropped) and match a pattern, in no order: those of
    // the groups of each extension that the pattern takes.
    void withNamePart(std::string_view namePart, const dospath::NamePattern& wanted,
                      std::vector<Candidate>& out);

    std::string folder_;
    // The host's entries as it listed them: their names one after another,
    // and where each begins (and the last ends).
    std::string names_;
    std::vector<std::uint32_t> starts_;
    Positions byExtension_;
    std::map<std::string, Group, std::less<>> groups_;
    std::optional<std::set<std::string>> others_;
};

} // namespace tolvane::host::posix
