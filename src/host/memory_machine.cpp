/*
 * Simulates a DOS machine wholly in memory, with drives, files, handles, clock, console, program
 * starts and power loss. Calls made as the program under test go through count(), which spends the
 * break and power-cut budgets, then check the injected faults, and then work on one shared Disk,
 * whose fail() records the extended error. Setting-up and looking calls work on the same Disk
 * without counting. File bytes and folder entries are kept both as the program sees them and as
 * far as sync() made them durable. After a power cut, restorePower() must run before further
 * calls; it uses that difference to decide what survives.
 */
#include "host/memory_machine.h"

#include "host/dos_errors.h"
#include "host/dos_path.h"

#include <algorithm>
#include <exception>
#include <random>

namespace tolvane::host {

namespace {

using dospath::hasWildcard;
using dospath::upper;

// A full path as the disk keys it: capitals, backslashes, no separator at
// the end except the root's ("C:\").
std::string canonical(std::string_view path) {
    std::string out;
    out.reserve(path.size() + 1);
    for (char c : path)
        out += c == '/' ? '\\' : upper(c);
    // Stopping at three characters keeps the root's backslash: "C:\FAX\" becomes "C:\FAX", but
    // "C:\" stays whole.
    while (out.size() > 3 && out.back() == '\\')
        out.pop_back();
    // A bare "c:" becomes "C:\", the key under which addDrive() stores the root.
    if (out.size() == 2 && out[1] == ':') out += '\\';
    return out;
}

// A drive's directory as the machine reports it: "\" or "\FAX\IN".
std::string canonicalDirectory(std::string_view directory) {
    std::string out = canonical(directory);
    // An empty directory becomes "\", and "FAX\IN" becomes "\FAX\IN".
    if (out.empty() || out.front() != '\\') out.insert(out.begin(), '\\');
    // canonical() leaves strings of three characters alone, so "\A\" still ends in a backslash
    // here and is cut to "\A".
    while (out.size() > 1 && out.back() == '\\')
        out.pop_back();
    return out;
}

// The drive letter of a full path, or 0 for a network path or none.
char driveOf(std::string_view fullPath) {
    // Only the colon in second place is tested. The letter comes back as a capital, which is how
    // drives and drive faults are keyed.
    if (fullPath.size() >= 2 && fullPath[1] == ':') return upper(fullPath[0]);
    return 0;
}

// An owned copy, so that the result can serve as a map key or be kept after the path it was cut
// from is gone.
std::string folderOf(std::string_view path) {
    return std::string(dospath::directoryOf(path));
}

// What a power loss takes of a file, in pieces of this size.
constexpr std::size_t sectorSize = 512;

} // namespace

// The state of the disk. The tree is held twice: as full paths in one flat map, and as names in
// each folder's children. make() and unlink() change both together, and other code must not change
// one alone. Since std::map keeps its elements in place, a Node pointer stays valid while other
// nodes come and go, until its own node is erased.
struct MemoryMachine::Disk {
    // One file or directory. A running program reads and writes contents; durable is what a power
    // loss can fall back to. The two differ from a write until the next sync.
    struct Node {
        bool directory = false;
        std::string contents;
        std::string durable;  // a file's bytes as of its last sync
        // Tells a file from a later one that took the same name, which undo() must do before it
        // touches anything.
        std::uint64_t id = 0; // which file it is, kept across a rename
        Attributes attributes;
        DateTime written;                  // a file's last write, as the clock gave it
        // Last components only, not full paths; dospath::join() with the folder's path gives the
        // key of the child.
        std::vector<std::string> children; // names, in creation order
    };
    // A change of folder entries since the last sync of its folder (or of
    // either folder, for a file moved between two).
    struct EntryChange {
        enum class Kind : std::uint8_t { created, removed, renamed, replaced };
        Kind kind;
        std::uint64_t file; // the id of the file concerned
        std::string from;   // removed, renamed, replaced: its path before
        std::string to;     // created, renamed, replaced: its path after
        Node removed;       // removed, replaced: the file as it was, to put back
        // One folder or two, without repeats. A move from C:\A\X to C:\B\X gives both C:\A and
        // C:\B, while a rename within C:\A gives it once, so undoUnsynced() does not list the
        // change twice for that folder.
        std::vector<std::string> folders() const {
            std::vector<std::string> touched;
            for (const std::string* path : {&from, &to})
                if (!path->empty() &&
                    std::find(touched.begin(), touched.end(), folderOf(*path)) == touched.end())
                    touched.push_back(folderOf(*path));
            return touched;
        }
    };
    // Holds the path and not a Node pointer, so each read or write looks the file up afresh. A
    // file removed under an open handle is then found missing instead of leaving a dangling
    // pointer.
    struct OpenFile {
        std::string path;
        Access access;
        std::size_t position = 0;
    };

    std::set<char> drives;
    std::map<std::string, Node> nodes; // by canonical full path
    char current = 'C';
    // Without the drive letter, as "\" or "\FAX"; callers put the letter and colon in front when
    // they need a full path.
    std::map<char, std::string> currentDirectory;
    // Its size is what the calls compare with maxHandles, so an entry left behind uses up a handle
    // for good.
    std::map<Handle, OpenFile> handles;
    DosError lastError = DosError::none;
    std::vector<EntryChange> unsynced; // every folder's, in the order made
    std::uint64_t lastId = 0;

    // The first code is returned to the caller, the second is kept for extendedError() and
    // errorText(). Success does not clear lastError, so it speaks of the latest failure, not of
    // the latest call.
    DosError fail(DosError error, DosError extended) {
        lastError = extended;
        return error;
    }
    DosError fail(DosError error) { return fail(error, error); }

    // The drive of a full path as a call reaches it: none, or pathNotFound
    // (no drive letter), invalidDrive (no such drive) or its injected fault.
    DosError reach(std::string_view fullPath, const Faults& faults) {
        const char drive = driveOf(fullPath);
        if (!drive) return fail(DosError::pathNotFound);
        if (!drives.count(drive)) return fail(DosError::invalidDrive);
        // The fault is looked up by the capital letter from driveOf(), so an entry under a small
        // letter is not found.
        if (auto fault = faults.driveFault.find(drive); fault != faults.driveFault.end())
            return fail(fault->second);
        return DosError::none;
    }
    // An injected sharing or lock violation on a full path: refused as access
    // denied, with the violation as the extended error.
    DosError violation(const std::string& path, const Faults& faults) {
        // A path in both sets reports the sharing violation. The sets are searched with canonical
        // paths, so their entries must be in that form to match.
        if (faults.sharingViolation.count(path))
            return fail(DosError::accessDenied, DosError::sharingViolation);
        if (faults.lockViolation.count(path))
            return fail(DosError::accessDenied, DosError::lockViolation);
        return DosError::none;
    }

    // The open file behind a handle, as a read or a write reaches it: none,
    // or invalidHandle, or the injected fault of its drive or of the file.
    DosError transfer(Handle handle, const Faults& faults,
                      const std::map<std::string, DosError>& fileFaults, OpenFile*& file) {
        auto it = handles.find(handle);
        if (it == handles.end()) return fail(DosError::invalidHandle);
        // Points into handles, so it holds only until that handle is erased. After invalidHandle
        // the caller's pointer is left as it was.
        file = &it->second;
        if (auto fault = faults.driveFault.find(driveOf(file->path));
            fault != faults.driveFault.end())
            return fail(fault->second);
        // The drive's fault was looked for first and hides a fault of the single file.
        if (auto fault = fileFaults.find(file->path); fault != fileFaults.end())
            return fail(fault->second);
        return DosError::none;
    }

    // Expects a canonical path and does not convert it; "c:/fax" would find nothing.
    Node* find(const std::string& path) {
        auto it = nodes.find(path);
        return it == nodes.end() ? nullptr : &it->second;
    }
    bool isDirectory(const std::string& path) {
        const Node* node = find(path);
        return node && node->directory;
    }

    void addDrive(char drive) {
        drive = upper(drive);
        // A drive already there keeps its root and its current directory. make() relies on this,
        // as it calls here for each new node with a drive letter.
        if (!drives.insert(drive).second) return;
        // The root is put in directly, because it has no parent folder whose children could name
        // it.
        nodes[std::string(1, drive) + ":\\"].directory = true;
        currentDirectory[drive] = "\\";
    }

    // Make the node, and its parents as directories, when they are missing.
    Node& make(const std::string& path, bool directory) {
        // A node already there is returned as it stands, whatever the directory argument asks; the
        // argument shapes new nodes only.
        if (Node* node = find(path)) return *node;
        // The drive comes first, so that the climb through the parents ends at a root that exists.
        // On a machine without D:, making D:\A\B adds the drive, then A to the root's children,
        // then B to A's.
        if (const char drive = driveOf(path)) addDrive(drive);
        const std::string parent(dospath::directoryOf(path));
        // Ends the recursion at a path that has no folder or is its own folder.
        if (!parent.empty() && parent != path) {
            make(parent, true).children.emplace_back(dospath::lastComponent(path));
        }
        Node& node = nodes[path];
        node.directory = directory;
        // Counted up before use, so ids given here start at 1 and are not used twice.
        node.id = ++lastId;
        return node;
    }

    void unlink(const std::string& path) {
        // Meant for files: the children of a directory would stay behind in the map. The callers
        // check for a directory first.
        const std::string parent(dospath::directoryOf(path));
        if (Node* directory = find(parent)) {
            auto& names = directory->children;
            names.erase(std::remove(names.begin(), names.end(), dospath::lastComponent(path)),
                        names.end());
        }
        nodes.erase(path);
    }

    // The changes of entries the program makes, each noted until its folder
    // is synced. The folder of the path exists.
    Node& createFile(const std::string& path) {
        // Setting-up calls use make() directly and leave no record, so a power loss does not undo
        // their entries. A file made by the program has to come through here.
        Node& node = make(path, false);
        unsynced.push_back({EntryChange::Kind::created, node.id, {}, path, {}});
        return node;
    }
    void removeFile(const std::string& path) {
        // The record takes a copy of the whole node before unlink() destroys the one this
        // reference names. The path must exist, as the result of find() is used unchecked.
        const Node& node = *find(path);
        unsynced.push_back({EntryChange::Kind::removed, node.id, path, {}, node});
        unlink(path);
    }
    void moveFile(const std::string& from, const std::string& to) {
        // Copied out first, since unlink() erases the node at the old path.
        Node moved = *find(from);
        unsynced.push_back({EntryChange::Kind::renamed, moved.id, from, to, {}});
        unlink(from);
        // make() adds the name at the end of the new folder's listing and hands out a fresh id;
        // the assignment then brings back the file's own id, bytes and attributes. The target must
        // be free, or an existing file would be overwritten without a record.
        make(to, false) = std::move(moved);
    }
    // The file at `from` put in the place of the one at `to`, which keeps
    // its place in the listing; undone in one piece, as one change.
    void replaceFile(const std::string& from, const std::string& to) {
        // The two paths must differ. With the same path twice, the unlink() at the end would
        // remove the only copy.
        Node* old = find(to);
        if (!old) {
            moveFile(from, to);
            return;
        }
        Node moved = *find(from);
        // Copies the file about to be overwritten into the record, so this must come before the
        // assignment that follows.
        unsynced.push_back({EntryChange::Kind::replaced, moved.id, from, to, *old});
        *old = std::move(moved);
        unlink(from);
    }
    void syncFolder(const std::string& folder) {
        // A change that touches two folders is dropped as soon as either is synced. After a move
        // from C:\A to C:\B, syncing C:\B alone makes the whole move last.
        std::erase_if(unsynced, [&](const EntryChange& change) {
            const auto folders = change.folders();
            return std::find(folders.begin(), folders.end(), folder) != folders.end();
        });
    }

    // Undo one change, unless a change that is kept has moved its file on
    // or taken its name again.
    void undo(const EntryChange& change) {
        // The id is compared as well as the path, so another file that has since taken the name is
        // left alone.
        const auto isTheFile = [&](const std::string& path) {
            const Node* node = find(path);
            return node && !node->directory && node->id == change.file;
        };
        // The folder must still be there too; otherwise make() would bring back a folder nobody
        // asked for.
        const auto isFree = [&](const std::string& path) {
            return !find(path) && isDirectory(folderOf(path));
        };
        switch (change.kind) {
        case EntryChange::Kind::created:
            // A file created as C:\A\X, moved to C:\B\X and kept there by a sync of C:\B still has
            // its creation on record. It is no longer at C:\A\X, so nothing is undone and it
            // survives.
            if (isTheFile(change.to)) unlink(change.to);
            break;
        case EntryChange::Kind::removed:
            // The assignment restores the old id along with the bytes, so that undoing an earlier
            // change of the same file still recognises it. The name returns at the end of the
            // listing.
            if (isFree(change.from)) make(change.from, false) = change.removed;
            break;
        case EntryChange::Kind::renamed:
            if (isTheFile(change.to) && isFree(change.from)) {
                Node moved = *find(change.to);
                unlink(change.to);
                make(change.from, false) = std::move(moved);
            }
            break;
        case EntryChange::Kind::replaced:
            if (isTheFile(change.to) && isFree(change.from)) {
                // The moved file is copied out before the older one overwrites it in place. The
                // older file keeps the name's position in the listing, and the moved one goes back
                // to its former path.
                Node moved = *find(change.to);
                *find(change.to) = change.removed;
                make(change.from, false) = std::move(moved);
            }
            break;
        }
    }

    // A power loss (see restorePower()): folders first, so that a file put
    // back by an undone remove loses its unsynced bytes too; then files.
    // Afterwards all that is left is durable.
    void losePower(PowerLoss loss, std::uint32_t seed, const std::set<std::string>& spared) {
        if (loss != PowerLoss::none) {
            // The same seed and the same history give the same loss, as the generator's sequence
            // is fixed by the standard and files are visited in path order. A change in the number
            // or order of draws changes the outcome for existing seeds.
            std::mt19937 random(seed);
            undoUnsynced(loss == PowerLoss::sectors ? &random : nullptr, spared);
            for (auto& [path, node] : nodes) {
                if (node.directory || spared.count(folderOf(path))) continue;
                if (loss == PowerLoss::unsynced)
                    node.contents = node.durable;
                else
                    loseSectors(node, random);
            }
        }
        // Done even when the loss is none: after power returns, what is there counts as settled
        // and a later cut cannot undo it.
        unsynced.clear();
        for (auto& [path, node] : nodes)
            node.durable = node.contents;
    }

    // Each folder's unsynced changes undone, latest first: all of them, or
    // with a generator a random number of its latest. A change of a spared
    // folder is kept.
    void undoUnsynced(std::mt19937* random, const std::set<std::string>& spared) {
        // Holds indexes into unsynced, highest first. A move between two folders appears under
        // both.
        std::map<std::string, std::vector<std::size_t>> latestFirst; // by folder
        for (std::size_t i = unsynced.size(); i-- > 0;)
            for (const std::string& folder : unsynced[i].folders())
                latestFirst[folder].push_back(i);
        // Marks first and undoes afterwards, so that a change picked by both of its folders is
        // undone once.
        std::vector<bool> undone(unsynced.size(), false);
        for (const auto& [folder, changes] : latestFirst) {
            if (spared.count(folder)) continue;
            // The remainder runs from 0 to the full number. With three changes it is 0 to 3, and 2
            // means the latest two are lost while the first stays.
            const std::size_t count = random ? (*random)() % (changes.size() + 1) : changes.size();
            for (std::size_t j = 0; j < count; ++j)
                undone[changes[j]] = true;
        }
        // Goes backwards through all folders together, because a later change may hold a name an
        // earlier one needs. If X was removed and then created anew, undoing the creation frees
        // the name for the old X to come back.
        for (std::size_t i = unsynced.size(); i-- > 0;) {
            const auto folders = unsynced[i].folders();
            // One spared folder is enough to keep a move, even if its other folder marked it as
            // lost.
            const bool kept = std::any_of(folders.begin(), folders.end(),
                                          [&](const auto& folder) { return spared.count(folder); });
            if (undone[i] && !kept) undo(unsynced[i]);
        }
    }

    // Each sector written since the last sync reaches the disk or not, by a
    // coin; the size stays as written. A lost one holds the durable bytes
    // where the durable file reached, NUL bytes beyond.
    static void loseSectors(Node& file, std::mt19937& random) {
        const auto old = [&file](std::size_t i) {
            return i < file.durable.size() ? file.durable[i] : '\0';
        };
        // The last sector may be short: 1300 bytes are taken as 0 to 511, 512 to 1023 and 1024 to
        // 1299.
        for (std::size_t at = 0; at < file.contents.size(); at += sectorSize) {
            const std::size_t end = std::min(at + sectorSize, file.contents.size());
            // A sector counts as written only if some byte differs from the durable one, so
            // rewriting the same bytes neither draws a coin nor loses anything.
            bool written = false;
            for (std::size_t i = at; i < end && !written; ++i)
                written = file.contents[i] != old(i);
            // An even draw lets the sector reach the disk, an odd one loses it.
            if (!written || random() % 2 == 0) continue;
            // With 600 durable bytes in a file grown to 1024, losing the second sector puts the
            // old bytes back at 512 to 599 and NUL bytes at 600 to 1023.
            for (std::size_t i = at; i < end; ++i)
                file.contents[i] = old(i);
        }
    }

    Handle freeHandle() const {
        Handle handle = 5; // 0..4 belong to the standard devices
        // Gives the lowest free number, so closed handles are used again: with 5 and 7 open, the
        // next is 6.
        while (handles.count(handle))
            ++handle;
        return handle;
    }
};

// A new machine has drive C: with an empty root, which matches the drive Disk starts with as
// current.
MemoryMachine::MemoryMachine() : disk_(std::make_unique<Disk>()) {
    disk_->addDrive('C');
}

MemoryMachine::~MemoryMachine() = default;

// --- Setting up ----------------------------------------------------------------

void MemoryMachine::addDrive(char drive) {
    disk_->addDrive(drive);
}

void MemoryMachine::makeDirectory(std::string_view fullPath) {
    disk_->make(canonical(fullPath), true);
}

void MemoryMachine::writeFile(std::string_view fullPath, std::string_view bytes,
                              Attributes attributes) {
    Disk::Node& node = disk_->make(canonical(fullPath), false);
    // Both copies are set and no change is recorded, so a file from here survives a power loss
    // with these bytes. An existing file is overwritten but keeps its id.
    node.contents.assign(bytes);
    node.durable.assign(bytes);
    node.attributes = attributes;
    // Takes the latest clock reading and does not ask the clock, so setting up a file does not
    // move a clock that advances on each reading.
    node.written = fileTime(lastReading_);
}

void MemoryMachine::setAttributes(std::string_view fullPath, Attributes attributes) {
    // A path that does not exist is passed over without an error.
    if (Disk::Node* node = disk_->find(canonical(fullPath))) node->attributes = attributes;
}

void MemoryMachine::setCurrent(char drive, std::string_view directory) {
    // Comes first because it adds the drive when missing, so the current drive is always one that
    // exists.
    setCurrentDirectory(drive, directory);
    disk_->current = upper(drive);
}

void MemoryMachine::setCurrentDirectory(char drive, std::string_view directory) {
    drive = upper(drive);
    disk_->addDrive(drive);
    const std::string dir = canonicalDirectory(directory);
    // Makes the folder and its parents when missing, so a current directory set here exists on the
    // disk.
    disk_->make(canonical(std::string(1, drive) + ':' + dir), true);
    disk_->currentDirectory[drive] = dir;
}

// --- Looking at the disk ---------------------------------------------------------

std::optional<std::string> MemoryMachine::fileContents(std::string_view fullPath) const {
    // The looking calls neither count nor touch the last error, so a test can inspect the disk
    // without shifting a break or power cut, even while the power is off.
    auto it = disk_->nodes.find(canonical(fullPath));
    if (it == disk_->nodes.end() || it->second.directory) return std::nullopt;
    return it->second.contents;
}

bool MemoryMachine::fileExists(std::string_view fullPath) const {
    auto it = disk_->nodes.find(canonical(fullPath));
    return it != disk_->nodes.end() && !it->second.directory;
}

bool MemoryMachine::directoryExists(std::string_view fullPath) const {
    auto it = disk_->nodes.find(canonical(fullPath));
    return it != disk_->nodes.end() && it->second.directory;
}

std::vector<std::string> MemoryMachine::listDirectory(std::string_view fullPath) const {
    auto it = disk_->nodes.find(canonical(fullPath));
    // A missing folder, a file and an empty folder all give an empty list; directoryExists() tells
    // them apart.
    if (it == disk_->nodes.end() || !it->second.directory) return {};
    return it->second.children;
}

std::map<std::string, std::string> MemoryMachine::allFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& [path, node] : disk_->nodes)
        if (!node.directory) files.emplace(path, node.contents);
    return files;
}

// --- Clock -------------------------------------------------------------------------

void MemoryMachine::setClock(const DateTime& now) {
    clock_ = [now] { return now; };
    // Files written before the next now() already bear this time. With the function form of
    // setClock(), the last reading stays as it was until now() is called.
    lastReading_ = now;
}

void MemoryMachine::setClock(std::function<DateTime()> clock) {
    clock_ = std::move(clock);
}

// --- Console and programs ------------------------------------------------------------

void MemoryMachine::keyDuringPause(int pauseIndex) {
    // Pauses are numbered from 0, in the order of the waitForKey() calls.
    keyPauses_.insert(pauseIndex);
}

void MemoryMachine::breakDuringPause(int pauseIndex) {
    breakPauses_.insert(pauseIndex);
}

void MemoryMachine::addProgram(std::string_view name, std::string_view path) {
    // The name is made canonical for findProgram(), but the path is kept exactly as given, and
    // canStart() compares it that way.
    programs_[canonical(name)] = std::string(path);
}

// --- Power-cut accounting --------------------------------------------------------------

// A break due is noted before the call it comes with. Once the power-cut
// budget is spent the power stays off: every later call throws as
// well, except while the stack unwinds from the cut (a destructor's call
// must not end the test program).
void MemoryMachine::count() {
    ++calls_;
    // With a value of 2, two calls pass and the third raises the break request. The reset makes it
    // happen once.
    if (faults_.breakAfter) {
        if (*faults_.breakAfter == 0) {
            breakRequested_ = true;
            faults_.breakAfter.reset();
        } else {
            --*faults_.breakAfter;
        }
    }
    if (!faults_.powerCutAfter) return;
    // With a value of 2, two calls pass and the third throws. The value then stays at 0, which is
    // what keeps the power off until restorePower().
    if (*faults_.powerCutAfter > 0) {
        --*faults_.powerCutAfter;
        return;
    }
    if (std::uncaught_exceptions() == 0) throw PowerCut{};
}

void MemoryMachine::restorePower() {
    // Without this reset the first call after the restart would throw again.
    faults_.powerCutAfter.reset();
    // Open files do not outlive the power; the program has to open them anew.
    disk_->handles.clear();
    // Made canonical here, because losePower() compares them with the folders of canonical paths.
    std::set<std::string> spared;
    for (const std::string& folder : faults_.sparedByPowerLoss)
        spared.insert(canonical(folder));
    disk_->losePower(faults_.powerLoss, faults_.powerLossSeed, spared);
}

// --- Machine: system, drives and directories -------------------------------------------

DosVersion MemoryMachine::dosVersion() {
    // count() comes before the work of a call, so a call stopped by the power cut has changed
    // nothing on the disk.
    count();
    return faults_.version;
}

std::vector<std::string> MemoryMachine::environment() {
    count();
    return environment_;
}

char MemoryMachine::currentDrive() {
    count();
    return disk_->current;
}

bool MemoryMachine::driveExists(char drive) {
    count();
    return disk_->drives.count(upper(drive)) > 0;
}

DosError MemoryMachine::currentDirectory(char drive, std::string& directory) {
    count();
    drive = upper(drive);
    // Checked before the lookup below, as the map's brackets would add an empty entry for an
    // unknown drive.
    if (!disk_->drives.count(drive)) return disk_->fail(DosError::invalidDrive);
    if (auto fault = faults_.driveFault.find(drive); fault != faults_.driveFault.end())
        return disk_->fail(fault->second);
    directory = disk_->currentDirectory[drive];
    return DosError::none;
}

DosError MemoryMachine::changeDirectory(std::string_view path) {
    count();
    Disk& disk = *disk_;
    if (path.empty() || hasWildcard(path)) return disk.fail(DosError::pathNotFound);
    // Gives resolve() the current directory of a drive, so that a relative path can be completed;
    // an unknown drive gives no value.
    auto directoryOf = [&](char drive) -> std::optional<std::string> {
        if (!disk.drives.count(drive)) return std::nullopt;
        return disk.currentDirectory[drive];
    };
    std::string full;
    if (dospath::resolve(path, disk.current, directoryOf, full) != dospath::PathError::none)
        return disk.fail(DosError::pathNotFound);
    const char drive = driveOf(full);
    if (!drive) return disk.fail(DosError::pathNotFound);
    if (auto fault = faults_.driveFault.find(drive); fault != faults_.driveFault.end())
        return disk.fail(fault->second);
    full = canonical(full);
    if (!disk.isDirectory(full)) return disk.fail(DosError::pathNotFound);
    if (faults_.accessDenied.count(full)) return disk.fail(DosError::accessDenied);
    // Drops the drive letter and colon, so "C:\FAX" is stored as "\FAX". Only that drive's
    // directory changes: going to "D:\IN" leaves the current drive as it was.
    disk.currentDirectory[drive] = canonicalDirectory(full.substr(2));
    return DosError::none;
}

// --- Machine: files ----------------------------------------------------------------------

DosError MemoryMachine::open(std::string_view fullPath, Access access, Sharing /*sharing*/,
                             Handle& handle) {
    count();
    Disk& disk = *disk_;
    if (const DosError refused = disk.reach(fullPath, faults_); refused != DosError::none)
        return refused;
    // Checked before the file is looked up, so with no handle left even a missing file reports too
    // many open files.
    if (static_cast<int>(disk.handles.size()) >= faults_.maxHandles)
        return disk.fail(DosError::tooManyOpenFiles);
    const std::string path = canonical(fullPath);
    const std::string parent(dospath::directoryOf(path));
    // The name is taken from the path as given, because canonical() strips a trailing backslash
    // and would hide that no file was named.
    if (dospath::lastComponent(fullPath).empty() || !disk.isDirectory(parent))
        return disk.fail(DosError::pathNotFound);
    const Disk::Node* node = disk.find(path);
    if (!node) return disk.fail(DosError::fileNotFound);
    if (node->directory || faults_.accessDenied.count(path))
        return disk.fail(DosError::accessDenied);
    if (const DosError refused = disk.violation(path, faults_); refused != DosError::none)
        return refused;
    // A read-only file can still be opened for reading.
    if (node->attributes.readOnly && access != Access::read)
        return disk.fail(DosError::accessDenied);
    handle = disk.freeHandle();
    // The position starts at 0 for append as well; write() moves it to the end.
    disk.handles[handle] = Disk::OpenFile{path, access, 0};
    return DosError::none;
}

DosError MemoryMachine::create(std::string_view fullPath, Handle& handle) {
    count();
    Disk& disk = *disk_;
    if (const DosError refused = disk.reach(fullPath, faults_); refused != DosError::none)
        return refused;
    if (static_cast<int>(disk.handles.size()) >= faults_.maxHandles)
        return disk.fail(DosError::tooManyOpenFiles);
    const std::string path = canonical(fullPath);
    const std::string parent(dospath::directoryOf(path));
    if (dospath::lastComponent(fullPath).empty() || hasWildcard(path) || !disk.isDirectory(parent))
        return disk.fail(DosError::pathNotFound);
    Disk::Node* node = disk.find(path);
    if (node && (node->directory || node->attributes.readOnly))
        return disk.fail(DosError::accessDenied);
    if (faults_.accessDenied.count(path)) return disk.fail(DosError::accessDenied);
    if (const DosError refused = disk.violation(path, faults_); refused != DosError::none)
        return refused;
    // A full directory refuses only a new entry; a file already there can still be cut to nothing
    // and written again.
    if (!node && faults_.directoryFull.count(parent)) return disk.fail(DosError::cannotMake);
    // An existing file keeps its id, attributes and durable bytes. Only contents is cleared below,
    // so a power loss before the next sync can bring the old bytes back.
    Disk::Node& file = node ? *node : disk.createFile(path);
    file.contents.clear();
    file.written = fileTime(lastReading_);
    handle = disk.freeHandle();
    disk.handles[handle] = Disk::OpenFile{path, Access::readWrite, 0};
    return DosError::none;
}

DosError MemoryMachine::createCopy(std::string_view fullPath, std::string_view /*original*/,
                                   Handle& handle) {
    // The original is not consulted, so its attributes are not carried over. The call is counted
    // once, inside create().
    return create(fullPath, handle);
}

DosError MemoryMachine::read(Handle handle, std::span<char> buffer, std::size_t& count) {
    // The parameter hides the method of the same name, hence the explicit this.
    this->count();
    Disk& disk = *disk_;
    // Set before any check, so a refused read reports 0 bytes.
    count = 0;
    Disk::OpenFile* open = nullptr;
    if (const DosError refused = disk.transfer(handle, faults_, faults_.readFault, open);
        refused != DosError::none)
        return refused;
    Disk::OpenFile& file = *open;
    if (file.access == Access::write) return disk.fail(DosError::accessDenied);
    const Disk::Node* node = disk.find(file.path);
    if (!node) return DosError::none; // removed behind the handle: reads as empty
    // At or past the end nothing is copied and the call succeeds with a count of 0. In a 10-byte
    // file at position 8, a 4-byte buffer receives 2 bytes.
    if (file.position < node->contents.size()) {
        count = std::min(buffer.size(), node->contents.size() - file.position);
        std::copy_n(node->contents.data() + file.position, count, buffer.data());
        file.position += count;
    }
    return DosError::none;
}

DosError MemoryMachine::write(Handle handle, std::span<const char> bytes, std::size_t& count) {
    this->count();
    Disk& disk = *disk_;
    count = 0;
    Disk::OpenFile* open = nullptr;
    if (const DosError refused = disk.transfer(handle, faults_, faults_.writeFault, open);
        refused != DosError::none)
        return refused;
    Disk::OpenFile& file = *open;
    if (file.access == Access::read) return disk.fail(DosError::accessDenied);
    Disk::Node* found = disk.find(file.path);
    // A file removed behind the handle is made again under the handle's path, and its entry is
    // recorded as unsynced like that of any new file.
    Disk::Node& node = found ? *found : disk.createFile(file.path);
    std::string& contents = node.contents;
    node.written = fileTime(lastReading_);
    if (bytes.empty()) {
        // At position 3 of a 10-byte file this leaves 3 bytes; at position 12 it gives 12, the
        // last two NUL. It returns before the size is noted in writeSizes_.
        contents.resize(file.position, '\0'); // a zero-length write cuts (or extends) the file
        return DosError::none;
    }
    // Notes the size asked for, even if the disk has room for less.
    writeSizes_.push_back(bytes.size());
    // An append goes to the present end whatever seek() did before.
    if (file.access == Access::append) file.position = contents.size();
    // A gap left by a seek past the end is filled with NUL bytes. It also keeps the subtraction
    // below from wrapping around.
    if (contents.size() < file.position) contents.resize(file.position, '\0');
    // Only growth takes disk space; overwriting what is there is free.
    const std::size_t overwrite = contents.size() - file.position;
    std::size_t take = bytes.size();
    // In a 100-byte file at position 90, a write of 30 overwrites 10 and grows by 20. With 5 bytes
    // free, 15 are taken and none stay free.
    if (faults_.freeBytes && take > overwrite) {
        const std::uint64_t growth = take - overwrite;
        const std::uint64_t fits = std::min<std::uint64_t>(growth, *faults_.freeBytes);
        take = overwrite + static_cast<std::size_t>(fits);
        *faults_.freeBytes -= fits;
    }
    if (contents.size() < file.position + take) contents.resize(file.position + take);
    std::copy_n(bytes.data(), take, contents.data() + file.position);
    file.position += take;
    // A full disk shows as a count below the size asked for, with no error, so the caller has to
    // compare the two.
    count = take;
    return DosError::none;
}

DosError MemoryMachine::seek(Handle handle, std::int64_t offset, SeekFrom from,
                             std::int64_t& position) {
    count();
    Disk& disk = *disk_;
    auto it = disk.handles.find(handle);
    if (it == disk.handles.end()) return disk.fail(DosError::invalidHandle);
    Disk::OpenFile& file = it->second;
    if (auto fault = faults_.driveFault.find(driveOf(file.path)); fault != faults_.driveFault.end())
        return disk.fail(fault->second);
    // Stays 0 when the offset is from the start of the file.
    std::int64_t base = 0;
    if (from == SeekFrom::current) base = static_cast<std::int64_t>(file.position);
    if (from == SeekFrom::end) {
        const Disk::Node* node = disk.find(file.path);
        // A file removed behind the handle counts as empty.
        base = node ? static_cast<std::int64_t>(node->contents.size()) : 0;
    }
    const std::int64_t target = base + offset;
    // Refused before anything is stored, so the old position stands. From the end of a 10-byte
    // file, -4 gives 6 and -11 is refused. A target past the end is allowed, and the file grows
    // only when written.
    if (target < 0) return disk.fail(DosError::invalidFunction);
    file.position = static_cast<std::size_t>(target);
    position = target;
    return DosError::none;
}

// The handle is given back even when the close is refused, as DOS frees it.
DosError MemoryMachine::close(Handle handle) {
    count();
    Disk& disk = *disk_;
    auto it = disk.handles.find(handle);
    if (it == disk.handles.end()) return disk.fail(DosError::invalidHandle);
    // Copied, because the erase below destroys the entry that holds it, and the faults are looked
    // up by path afterwards.
    const std::string path = it->second.path;
    disk.handles.erase(it);
    if (auto fault = faults_.driveFault.find(driveOf(path)); fault != faults_.driveFault.end())
        return disk.fail(fault->second);
    if (auto fault = faults_.closeFault.find(path); fault != faults_.closeFault.end())
        return disk.fail(fault->second);
    return DosError::none;
}

DosError MemoryMachine::extendedError() {
    count();
    return disk_->lastError;
}

// --- Machine: directory services ---------------------------------------------------------

// The matches are taken when the search starts; next() gives them in turn.
class MemoryMachine::Search : public FileSearch::Source {
  public:
    // Keeps a reference to the machine, which must outlive the search.
    Search(MemoryMachine& machine, std::vector<FoundFile> matches)
        : machine_(machine), matches_(std::move(matches)) {}
    DosError next(FoundFile& found) override {
        // The first comes with findFirst(), one call.
        if (next_ > 0) machine_.count();
        // Goes through fail(), so running out of matches also becomes the extended error.
        if (next_ >= matches_.size()) return machine_.disk_->fail(DosError::noMoreFiles);
        // Each match is moved out once and cannot be given again.
        found = std::move(matches_[next_++]);
        return DosError::none;
    }

  private:
    MemoryMachine& machine_;
    std::vector<FoundFile> matches_;
    std::size_t next_ = 0;
};

DosError MemoryMachine::findFirst(std::string_view fullPattern, FileSearch& search) {
    count();
    Disk& disk = *disk_;
    // Cleared before the checks, so a refused call leaves no earlier search to go on with.
    search = FileSearch{};
    if (const DosError refused = disk.reach(fullPattern, faults_); refused != DosError::none)
        return refused;
    const std::string directory = canonical(dospath::directoryOf(fullPattern));
    const std::string_view pattern = dospath::lastComponent(fullPattern);
    const Disk::Node* node = disk.find(directory);
    if (!node || !node->directory) return disk.fail(DosError::pathNotFound);
    if (faults_.accessDenied.count(directory)) return disk.fail(DosError::accessDenied);
    // A host lists a folder through a handle of its own.
    if (static_cast<int>(disk.handles.size()) >= faults_.maxHandles)
        return disk.fail(DosError::tooManyOpenFiles);
    const dospath::NamePattern wanted(pattern);
    std::vector<FoundFile> matches;
    for (const std::string& name : node->children) {
        // Children hold names only, so each one is joined to the folder to reach its node.
        const Disk::Node* entry = disk.find(dospath::join(directory, name));
        if (!entry || entry->directory || entry->attributes.hidden || entry->attributes.system)
            continue;
        if (wanted.matches(name)) matches.push_back({name, entry->written});
    }
    // No match is reported as noMoreFiles, the same answer that ends a search, so callers can
    // treat both alike.
    if (matches.empty()) return disk.fail(DosError::noMoreFiles);
    search = FileSearch(std::make_unique<Search>(*this, std::move(matches)));
    // Gives the first match without a second count, since next() counts only from the second one
    // on.
    return search.next();
}

DosError MemoryMachine::listEntries(std::string_view fullPattern,
                                    std::vector<DirectoryEntry>& entries) {
    count();
    Disk& disk = *disk_;
    // Emptied before the checks, so a refused call leaves no old entries.
    entries.clear();
    if (const DosError refused = disk.reach(fullPattern, faults_); refused != DosError::none)
        return refused;
    const std::string directory = canonical(dospath::directoryOf(fullPattern));
    const Disk::Node* node = disk.find(directory);
    if (!node || !node->directory) return disk.fail(DosError::pathNotFound);
    if (faults_.accessDenied.count(directory)) return disk.fail(DosError::accessDenied);
    const dospath::NamePattern wanted(dospath::lastComponent(fullPattern));
    for (const std::string& name : node->children) {
        const Disk::Node* entry = disk.find(dospath::join(directory, name));
        // Unlike findFirst(), this lists directories and hidden and system files too, needs no
        // free handle, and takes no match at all as success with an empty list.
        if (!entry || !wanted.matches(name)) continue;
        entries.push_back({name, entry->directory, entry->attributes.readOnly,
                           entry->attributes.hidden, entry->attributes.system});
    }
    return DosError::none;
}

DosError MemoryMachine::remove(std::string_view fullPath) {
    count();
    Disk& disk = *disk_;
    if (const DosError refused = disk.reach(fullPath, faults_); refused != DosError::none)
        return refused;
    const std::string path = canonical(fullPath);
    if (dospath::lastComponent(fullPath).empty() ||
        !disk.isDirectory(std::string(dospath::directoryOf(path))))
        return disk.fail(DosError::pathNotFound);
    const Disk::Node* node = disk.find(path);
    // A wildcard is not expanded; such a path counts as a file not found.
    if (!node || hasWildcard(path)) return disk.fail(DosError::fileNotFound);
    if (node->directory || node->attributes.readOnly || faults_.accessDenied.count(path))
        return disk.fail(DosError::accessDenied);
    if (const DosError refused = disk.violation(path, faults_); refused != DosError::none)
        return refused;
    // The removal is recorded, so until the folder is synced a power loss can bring the file back.
    disk.removeFile(path);
    return DosError::none;
}

// A file's name on its way to another (rename, replace).
struct MemoryMachine::Move {
    std::string from;
    std::string to;
    const Disk::Node* node = nullptr;
};

// What rename() and replace() check alike: both paths reachable, an
// existing file's name moved to a name in an existing folder of the same
// drive, with no wildcard in either. Gives the canonical paths and the
// file's node.
DosError MemoryMachine::placeMove(std::string_view fromFullPath, std::string_view toFullPath,
                                  Move& move) {
    // Makes no count of its own, as rename() and replace() have counted already. The order of the
    // checks decides which error is seen when several apply.
    Disk& disk = *disk_;
    if (const DosError refused = disk.reach(fromFullPath, faults_); refused != DosError::none)
        return refused;
    if (const DosError refused = disk.reach(toFullPath, faults_); refused != DosError::none)
        return refused;
    move.from = canonical(fromFullPath);
    move.to = canonical(toFullPath);
    if (dospath::lastComponent(fromFullPath).empty() ||
        !disk.isDirectory(std::string(dospath::directoryOf(move.from))))
        return disk.fail(DosError::pathNotFound);
    move.node = disk.find(move.from);
    if (!move.node || hasWildcard(move.from)) return disk.fail(DosError::fileNotFound);
    if (dospath::lastComponent(toFullPath).empty() || hasWildcard(move.to) ||
        !disk.isDirectory(std::string(dospath::directoryOf(move.to))))
        return disk.fail(DosError::pathNotFound);
    // Checked after both folders, so a missing target folder on another drive reports pathNotFound
    // and not notSameDevice.
    if (driveOf(move.from) != driveOf(move.to)) return disk.fail(DosError::notSameDevice);
    if (move.node->directory || faults_.accessDenied.count(move.from) ||
        faults_.accessDenied.count(move.to))
        return disk.fail(DosError::accessDenied);
    return DosError::none;
}

DosError MemoryMachine::rename(std::string_view fromFullPath, std::string_view toFullPath) {
    count();
    Move move;
    if (const DosError refused = placeMove(fromFullPath, toFullPath, move);
        refused != DosError::none)
        return refused;
    Disk& disk = *disk_;
    // An existing target is never overwritten. Renaming a file to its own name, even in other
    // capitals, finds the file itself and is refused.
    if (disk.find(move.to)) return disk.fail(DosError::accessDenied);
    disk.moveFile(move.from, move.to);
    return DosError::none;
}

DosError MemoryMachine::replace(std::string_view fromFullPath, std::string_view toFullPath) {
    count();
    Move move;
    if (const DosError refused = placeMove(fromFullPath, toFullPath, move);
        refused != DosError::none)
        return refused;
    Disk& disk = *disk_;
    const Disk::Node* old = disk.find(move.to);
    // A missing target is fine, as replaceFile() then simply moves the file.
    if (old && (old->directory || old->attributes.readOnly))
        return disk.fail(DosError::accessDenied);
    // With the same path on both sides there is nothing to do, and replaceFile() would end by
    // removing the file.
    if (move.from != move.to) disk.replaceFile(move.from, move.to);
    return DosError::none;
}

// --- Machine: durability ---------------------------------------------------------------

DosError MemoryMachine::sync(std::string_view fullPath) {
    count();
    Disk& disk = *disk_;
    if (const DosError refused = disk.reach(fullPath, faults_); refused != DosError::none)
        return refused;
    const std::string path = canonical(fullPath);
    Disk::Node* node = disk.find(path);
    if (!node)
        return disk.fail(disk.isDirectory(folderOf(path)) ? DosError::fileNotFound
                                                          : DosError::pathNotFound);
    // Noted before syncIgnored is looked at, so the list shows what the program asked for, whether
    // or not it took effect.
    syncs_.push_back(path);
    // Reports success while nothing becomes durable, so a later power loss can still take the
    // data.
    if (faults_.syncIgnored) return DosError::none;
    // Syncing a folder settles its entries, syncing a file settles its bytes. A new file C:\A\X
    // that is synced alone still vanishes in a power loss that undoes unsynced changes, because
    // its creation waits for a sync of C:\A.
    if (node->directory)
        disk.syncFolder(path);
    else
        node->durable = node->contents;
    return DosError::none;
}

// The file under the handle, as sync() of its path takes it (one call).
DosError MemoryMachine::commit(Handle handle) {
    auto it = disk_->handles.find(handle);
    if (it == disk_->handles.end()) {
        // Counted here because this path does not reach sync(), which counts the other one; either
        // way commit() is one call.
        count();
        return disk_->fail(DosError::invalidHandle);
    }
    return sync(std::string(it->second.path));
}

// --- Machine: locks -------------------------------------------------------------------

// The lock is opened as a file is (its drive, its folder, a free handle,
// denied access) and made when missing. One held by another process makes
// this call wait: the other run does what it does meanwhile and ends, or a
// break request ends the wait first.
DosError MemoryMachine::lockFile(std::string_view fullPath) {
    count();
    Disk& disk = *disk_;
    if (const DosError refused = disk.reach(fullPath, faults_); refused != DosError::none)
        return refused;
    const std::string path = canonical(fullPath);
    const std::string parent(dospath::directoryOf(path));
    if (dospath::lastComponent(fullPath).empty() || hasWildcard(path) || !disk.isDirectory(parent))
        return disk.fail(DosError::pathNotFound);
    if (static_cast<int>(disk.handles.size()) >= faults_.maxHandles)
        return disk.fail(DosError::tooManyOpenFiles);
    Disk::Node* node = disk.find(path);
    if ((node && node->directory) || faults_.accessDenied.count(path))
        return disk.fail(DosError::accessDenied);
    if (!node && faults_.directoryFull.count(parent)) return disk.fail(DosError::cannotMake);
    // The new lock file's entry is unsynced like that of any file the program makes.
    if (!node) disk.createFile(path).written = fileTime(lastReading_);
    if (auto other = lockedElsewhere_.find(path); other != lockedElsewhere_.end()) {
        ++lockWaits_;
        // Returns none without taking the lock. The caller has to ask takeBreakRequest() to learn
        // that the wait was cut short. The other holder stays, so the next attempt waits again.
        if (breakDuringLockWait_) {
            breakDuringLockWait_ = false;
            breakRequested_ = true;
            return DosError::none;
        }
        // Moved out and erased before it is run, because it may itself lock this path or call
        // lockElsewhere(), which would otherwise find the old entry or spoil the iterator.
        const auto meanwhile = std::move(other->second);
        lockedElsewhere_.erase(other);
        if (meanwhile) meanwhile(*this);
    }
    locksHeld_.insert(path);
    return DosError::none;
}

void MemoryMachine::lockElsewhere(std::string_view fullPath,
                                  std::function<void(MemoryMachine&)> meanwhile) {
    // Takes effect at the next lockFile() of this path; a second call for the same path replaces
    // the first.
    lockedElsewhere_[canonical(fullPath)] = std::move(meanwhile);
}

bool MemoryMachine::holdsLock(std::string_view fullPath) const {
    return locksHeld_.count(canonical(fullPath)) > 0;
}

// --- Machine: clock and command interpreter ---------------------------------------------

DateTime MemoryMachine::now() {
    count();
    // Without a clock the reading is a default DateTime. The reading is kept because file times
    // are taken from it, so files written between two calls of now() bear the same time.
    lastReading_ = clock_ ? clock_() : DateTime{};
    return lastReading_;
}

DosError MemoryMachine::execute(std::string_view program, std::span<const std::string> arguments,
                                int& exitStatus) {
    count();
    if (faults_.executeError) {
        // Copied before the reset below, which destroys the stored value. The exit status is left
        // untouched when the start fails.
        const DosError error = *faults_.executeError;
        if (faults_.executeErrorOnce) {
            faults_.executeError.reset();
            faults_.executeErrorOnce = false;
        }
        return disk_->fail(error);
    }
    const char drive = disk_->current;
    // Records the working directory in full, such as "C:\FAX", and whether the keyboard was taken,
    // both as they are at the moment of the start.
    Execution execution{
        std::string(program), std::vector<std::string>(arguments.begin(), arguments.end()),
        std::string(1, drive) + ':' + disk_->currentDirectory[drive], keyboardTaken_};
    executions_.push_back(execution);
    // The handler gets the local record, not the stored one, so programs it starts in turn can add
    // to executions_ without disturbing its arguments. Without a handler the program ends with
    // status 0.
    exitStatus = handler_ ? handler_(*this, execution.program, execution.arguments) : 0;
    return DosError::none;
}

std::optional<std::string> MemoryMachine::findProgram(std::string_view name) {
    count();
    const std::string key = canonical(name);
    if (auto it = programs_.find(key); it != programs_.end()) return it->second;
    // A dot anywhere in the key, even in a folder name, stops the search through the extensions.
    // "edit" is tried as "EDIT" first, then with each extension in their listed order.
    if (key.find('.') == std::string::npos) {
        for (const std::string_view extension : dospath::programExtensions)
            if (auto it = programs_.find(key + std::string(extension)); it != programs_.end())
                return it->second;
    }
    return std::nullopt;
}

bool MemoryMachine::canStart(std::string_view program) {
    count();
    // Looks at the injected error without using it up, even one meant to strike once.
    if (faults_.executeError) return false;
    // Paths given to addProgram() match only when written exactly alike; the disk lookup below
    // ignores capitals and the kind of slash.
    for (const auto& [name, path] : programs_)
        if (path == program) return true;
    const Disk::Node* node = disk_->find(canonical(program));
    return node && !node->directory;
}

// --- Machine: keyboard and screen ----------------------------------------------------------

bool MemoryMachine::stdinIsConsole() {
    count();
    return stdinConsole_;
}

bool MemoryMachine::stdoutIsConsole() {
    count();
    return stdoutConsole_;
}

void MemoryMachine::takeKeyboard() {
    count();
    keyboardTaken_ = true;
}

void MemoryMachine::releaseKeyboard() {
    count();
    keyboardTaken_ = false;
}

bool MemoryMachine::takeBreakRequest() {
    count();
    // Reading the request clears it, so each is reported once, whichever of the break sources
    // raised it.
    const bool requested = breakRequested_;
    breakRequested_ = false;
    return requested;
}

void MemoryMachine::flushKeyboard() {
    count();
    ++flushes_;
}

bool MemoryMachine::waitForKey(std::optional<std::uint32_t> ticks) {
    count();
    // Read before this pause is added, so the first pause has index 0. No time passes here; the
    // ticks are only recorded.
    const int index = static_cast<int>(pauses_.size());
    const bool byBreak = breakPauses_.count(index) > 0;
    // A break also ends the pause as a key does, so the caller sees true and learns of the break
    // from takeBreakRequest().
    const bool byKey = byBreak || keyPauses_.count(index) > 0;
    if (byBreak) breakRequested_ = true;
    pauses_.push_back(PauseRecord{ticks, byKey});
    return byKey;
}

void MemoryMachine::readKey() {
    count();
    ++keysRead_;
}

void MemoryMachine::writeOutput(std::string_view bytes) {
    count();
    output_.append(bytes);
}

std::optional<CursorPosition> MemoryMachine::queryCursor() {
    count();
    return cursorAnswer_;
}

std::string MemoryMachine::errorText() {
    // Not counted, so it can be asked for without spending a budget or meeting a power cut.
    return std::string(errorWords(disk_->lastError));
}

void MemoryMachine::writeDiagnostic(std::string_view line) {
    // Not counted either, so a diagnostic can still be written after the power is cut.
    diagnostics_ += line;
    diagnostics_ += '\n';
}

} // namespace tolvane::host
