/*
 * Keeps non-owning pointers to the open files in the order they were added, and answers questions
 * about them by scanning that list. Paths are compared character by character, so callers must
 * pass the spelling that fullPath() gives.
 */
#include "host/open_file_table.h"

#include <algorithm>

namespace tolvane::host {

void OpenFileTable::add(OpenFile& file) {
    entries_.push_back(&file);
}

// Matches by address; a file not in the table is ignored, so closeAllDropping() can call this
// after a file has removed itself.
void OpenFileTable::remove(const OpenFile& file) {
    auto it = std::find(entries_.begin(), entries_.end(), &file);
    if (it != entries_.end()) entries_.erase(it);
}

bool OpenFileTable::isOpen(std::string_view fullPath) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const OpenFile* f) { return f->fullPath() == fullPath; });
}

bool OpenFileTable::isOpenForWriting(std::string_view fullPath) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const OpenFile* f) {
        return f->fullPath() == fullPath && f->openMode() != OpenMode::read;
    });
}

void OpenFileTable::closeAll() {
    // Each close removes its own entry.
    while (!entries_.empty())
        entries_.front()->close();
}

void OpenFileTable::closeAllDropping() noexcept {
    while (!entries_.empty()) {
        OpenFile* first = entries_.front();
        first->closeDropping();
        remove(*first); // in case the file did not remove itself
    }
}

} // namespace tolvane::host
