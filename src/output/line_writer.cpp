// Writing a text file as items with separators. Bytes gather in a 512-byte
// buffer and reach the disk only when the buffer is full, when a long rest of
// an item goes out directly, or when the file is closed.
#include "output/line_writer.h"

#include "failure/failure.h"
#include "host/dos_errors.h"
#include "host/dos_path.h"
#include "host/failure_detail.h"
#include "host/path_resolution.h"

#include <algorithm>
#include <optional>

namespace tolvane::output {

using failure::FailureKind;
using failure::raiseFailure;
using host::DosError;
using host::ioFailure;
using host::openFailure;

namespace {

constexpr char blank = ' ';
constexpr char carriageReturn = '\r';
constexpr char endOfFileMark = '\x1A';
constexpr std::string_view lineEnd = "\r\n";
constexpr std::string_view zoneBlanks = "              "; // one whole zone
static_assert(zoneBlanks.size() == zoneWidth);

// Appending looks for an end-of-file mark in this many bytes at the end.
constexpr std::int64_t markWindow = 128;

// A full disk is no refusal of the machine's: the write came up short.
host::MachineReason reasonOf(FailureKind kind) {
    return kind == FailureKind::diskFull ? host::MachineReason::no : host::MachineReason::yes;
}

} // namespace

LineWriter::LineWriter(host::Machine& machine, host::OpenFileTable& files, std::string_view role)
    : machine_(machine), files_(files), role_(role) {}

failure::Detail LineWriter::detailOf(FailureKind kind, std::string_view doing,
                                     std::string_view full, host::MachineReason reason) {
    failure::Detail detail =
        host::detailOf(machine_, std::string(doing) + ' ' + role_, full, reason);
    if (kind == FailureKind::diskFull) detail.reason = "the disk took only part of the text";
    return detail;
}

void LineWriter::fail(FailureKind kind, std::string_view doing, std::string_view full,
                      host::MachineReason reason) {
    raiseFailure(kind, detailOf(kind, doing, full, reason));
}

LineWriter::~LineWriter() {
    if (!open_) return;
    // Only the handle goes back; whatever is buffered is dropped. The end
    // of the run has written everything out before this.
    open_ = false;
    files_.remove(*this);
    try {
        machine_.close(handle_);
    } catch (...) {
        // A destructor lets nothing out.
    }
}

std::string LineWriter::checkedPath(std::string_view path) {
    std::string full = host::resolveFilePath(machine_, path, "opening " + role_);
    if (open_ || files_.isOpen(full)) {
        failure::Detail detail =
            host::detailOf(machine_, "opening " + role_, full, host::MachineReason::no);
        detail.reason = "the file is open already in this run";
        raiseFailure(FailureKind::fileAlreadyOpen, std::move(detail));
    }
    return full;
}

bool LineWriter::openOrCreate(const std::string& full, host::Access access) {
    host::Handle handle = -1;
    DosError error = machine_.open(full, access, host::Sharing::compatibility, handle);
    if (error == DosError::none) {
        handle_ = handle;
        return true;
    }
    if (error != DosError::fileNotFound)
        fail(openFailure(machine_, error), "opening", full, host::MachineReason::yes);
    // A missing file is made as an empty ordinary file and opened afresh.
    error = machine_.create(full, handle);
    if (error != DosError::none)
        fail(openFailure(machine_, error), "creating", full, host::MachineReason::yes);
    error = machine_.close(handle);
    if (error != DosError::none)
        fail(ioFailure(machine_, error), "creating", full, host::MachineReason::yes);
    // A file appended to is kept from run to run (the log): its entry goes
    // to the disk as soon as it is made, while no handle of it is open (a
    // run short of handles needs none more for it), so that committing its
    // lines later needs only the file itself.
    if (access == host::Access::append) {
        const std::string folder(host::dospath::directoryOf(full));
        error = machine_.sync(folder);
        if (error != DosError::none)
            fail(openFailure(machine_, error), "putting on the disk the folder of", full,
                 host::MachineReason::yes);
    }
    error = machine_.open(full, access, host::Sharing::compatibility, handle);
    if (error != DosError::none)
        fail(openFailure(machine_, error), "opening", full, host::MachineReason::yes);
    handle_ = handle;
    return false;
}

void LineWriter::enter(std::string full, host::OpenMode mode, bool cutPending) {
    path_ = std::move(full);
    mode_ = mode;
    cutPending_ = cutPending;
    column_ = 0;
    buffered_ = 0;
    open_ = true;
    files_.add(*this);
}

void LineWriter::openForWrite(std::string_view path) {
    std::string full = checkedPath(path);
    const bool existed = openOrCreate(full, host::Access::write);
    // A file that existed keeps its contents until its first bytes go out.
    enter(std::move(full), host::OpenMode::write, existed);
}

// Every write of an appending writer lands at the end of the file, so that
// another process appending at the same time cannot write over it. Only a
// file with an end-of-file mark near its end is written from the mark on,
// over what follows it: that file is opened again to be written where the
// position stands.
void LineWriter::openForAppend(std::string_view path) {
    std::string full = checkedPath(path);
    openOrCreate(full, host::Access::append);
    std::optional<std::int64_t> mark;
    std::optional<FailureKind> failed = findEndOfFileMark(mark);
    if (!failed && mark) failed = reopenAt(full, *mark);
    if (failed) {
        // Nothing is opened: the handle goes back before the failure.
        // The reason is taken before the close asks the machine again.
        failure::Detail detail = host::detailOf(machine_, "opening " + role_ + " to append to",
                                                full, host::MachineReason::yes);
        if (handle_ >= 0) machine_.close(handle_);
        handle_ = -1;
        raiseFailure(*failed, std::move(detail));
    }
    enter(std::move(full), host::OpenMode::append, false);
}

std::optional<FailureKind> LineWriter::findEndOfFileMark(std::optional<std::int64_t>& mark) {
    std::int64_t size = 0;
    DosError error = machine_.seek(handle_, 0, host::SeekFrom::end, size);
    if (error != DosError::none) return ioFailure(machine_, error);
    if (size == 0) return std::nullopt;
    std::int64_t position = std::max<std::int64_t>(size - markWindow, 0);
    std::int64_t at = 0;
    error = machine_.seek(handle_, position, host::SeekFrom::start, at);
    if (error != DosError::none) return ioFailure(machine_, error);
    std::array<char, markWindow> window{};
    for (;;) {
        std::size_t count = 0;
        error = machine_.read(handle_, window, count);
        if (error != DosError::none) return ioFailure(machine_, error);
        if (count == 0) return std::nullopt; // the end of the file comes first
        const auto* begin = window.data();
        const auto* found = std::find(begin, begin + count, endOfFileMark);
        if (found != begin + count) {
            mark = position + (found - begin);
            return std::nullopt;
        }
        position += static_cast<std::int64_t>(count);
    }
}

std::optional<FailureKind> LineWriter::reopenAt(const std::string& full, std::int64_t position) {
    machine_.close(handle_);
    handle_ = -1;
    host::Handle handle = -1;
    DosError error =
        machine_.open(full, host::Access::readWrite, host::Sharing::compatibility, handle);
    if (error != DosError::none) return openFailure(machine_, error);
    handle_ = handle;
    std::int64_t at = 0;
    error = machine_.seek(handle_, position, host::SeekFrom::start, at);
    if (error != DosError::none) return ioFailure(machine_, error);
    return std::nullopt;
}

void LineWriter::writeItem(std::string_view item, Separator separator) {
    if (!open_)
        raiseFailure(FailureKind::badFileNameOrNumber,
                     {"writing " + role_, "", "", "the file is not open"});
    add(item);
    for (char c : item) {
        if (static_cast<unsigned char>(c) >= static_cast<unsigned char>(blank))
            ++column_;
        else if (c == carriageReturn)
            column_ = 0;
    }
    switch (separator) {
    case Separator::none:
        break;
    case Separator::nextZone: {
        const auto blanks = static_cast<std::size_t>(zoneWidth - column_ % zoneWidth); // 1 to 14
        add(zoneBlanks.substr(0, blanks));
        column_ = static_cast<std::uint8_t>(column_ + blanks);
        break;
    }
    case Separator::endOfLine:
        add(lineEnd);
        column_ = 0;
        break;
    }
}

void LineWriter::add(std::string_view bytes) {
    while (!bytes.empty()) {
        if (buffered_ == buffer_.size()) {
            raiseIfFailed(writeOut());
            if (bytes.size() >= buffer_.size()) {
                // A long rest goes to the disk in one piece.
                raiseIfFailed(send(bytes));
                return;
            }
        }
        const std::size_t n = std::min(buffer_.size() - buffered_, bytes.size());
        std::copy_n(bytes.data(), n, buffer_.data() + buffered_);
        buffered_ += n;
        bytes.remove_prefix(n);
    }
}

std::optional<FailureKind> LineWriter::writeOut() {
    const std::size_t count = buffered_;
    buffered_ = 0; // sent or, when refused, lost
    return send(std::string_view(buffer_.data(), count));
}

std::optional<FailureKind> LineWriter::send(std::string_view bytes) {
    if (cutPending_) {
        // A write of zero bytes at the start cuts the file.
        std::size_t written = 0;
        const DosError error = machine_.write(handle_, {}, written);
        if (error != DosError::none) return ioFailure(machine_, error);
        cutPending_ = false;
    }
    if (bytes.empty()) return std::nullopt;
    std::size_t written = 0;
    const DosError error = machine_.write(handle_, bytes, written);
    if (error != DosError::none) return ioFailure(machine_, error);
    if (written < bytes.size()) {
        if (mode_ == host::OpenMode::append && written > 0) cutBack(written);
        return FailureKind::diskFull;
    }
    return std::nullopt;
}

// An appended file holds whole writes only: the part of one that the disk
// took goes again. The position stands just past it. Whatever the system
// answers, the disk-full failure is what the caller reports.
void LineWriter::cutBack(std::size_t written) {
    std::int64_t end = 0;
    if (machine_.seek(handle_, 0, host::SeekFrom::current, end) != DosError::none) return;
    std::int64_t start = 0;
    if (machine_.seek(handle_, end - static_cast<std::int64_t>(written), host::SeekFrom::start,
                      start) != DosError::none)
        return;
    std::size_t none = 0;
    machine_.write(handle_, {}, none); // a write of nothing cuts the file here
}

void LineWriter::raiseIfFailed(std::optional<FailureKind> failed) {
    if (!failed) return;
    // A full disk closes the file; the bytes that fitted stay in it. Any
    // other refusal leaves it open.
    if (*failed != FailureKind::diskFull) fail(*failed, "writing", path_, host::MachineReason::yes);
    const std::string full = path_;
    release();
    fail(*failed, "writing", full, host::MachineReason::no);
}

std::optional<failure::Failure> LineWriter::tryCommit() {
    if (!open_) return std::nullopt;
    if (buffered_ > 0 || cutPending_) {
        if (const std::optional<FailureKind> failed = writeOut()) {
            failure::Failure report{*failed,
                                    detailOf(*failed, "writing", path_, reasonOf(*failed))};
            if (*failed == FailureKind::diskFull) release();
            return report;
        }
    }
    const DosError refused = machine_.commit(handle_);
    if (refused != DosError::none) {
        const FailureKind kind = ioFailure(machine_, refused);
        return failure::Failure{
            kind, detailOf(kind, "putting on the disk", path_, host::MachineReason::yes)};
    }
    return std::nullopt;
}

void LineWriter::commit() {
    if (std::optional<failure::Failure> failed = tryCommit())
        raiseFailure(failed->kind, std::move(failed->detail));
}

std::optional<FailureKind> LineWriter::finish() {
    std::optional<FailureKind> failed;
    // A refused cut leaves the old contents alone rather than writing over
    // them.
    if (buffered_ > 0 || cutPending_) failed = writeOut();
    const DosError error = release();
    if (!failed && error != DosError::none) failed = ioFailure(machine_, error);
    return failed;
}

DosError LineWriter::release() {
    open_ = false;
    buffered_ = 0;
    cutPending_ = false;
    files_.remove(*this);
    const host::Handle handle = handle_;
    handle_ = -1;
    return machine_.close(handle);
}

void LineWriter::close() {
    if (!open_) return;
    const std::string full = path_;
    if (auto failed = finish()) fail(*failed, "closing", full, reasonOf(*failed));
}

void LineWriter::closeDropping() noexcept {
    if (!open_) return;
    try {
        finish();
    } catch (...) {
        // Nothing may leave the end of the run; the file has already left
        // the table if the machine got as far as the close.
        if (open_) {
            open_ = false;
            files_.remove(*this);
        }
    }
}

} // namespace tolvane::output
