// Reading comma- and line-separated text fields, one 512-byte block at a
// time and one byte after another.
#include "input/field_reader.h"

#include "failure/failure.h"
#include "host/dos_errors.h"
#include "host/failure_detail.h"
#include "host/path_resolution.h"

#include <new>
#include <span>

namespace tolvane::input {

using failure::FailureKind;
using failure::raiseFailure;
using host::DosError;

namespace {

constexpr int blank = ' ';
constexpr int tab = '\t';
constexpr int lineFeed = '\n';
constexpr int carriageReturn = '\r';
constexpr int quote = '"';
constexpr int comma = ',';
constexpr int nul = '\0';
constexpr char endOfFileMark = '\x1A';

// An unquoted value in the bytes collected for it: blanks and tabs go from
// the front; a double quote then opening it takes what lies up to the next
// one (or the end), as it is; otherwise blanks go from the end.
std::string_view unquotedValue(std::string_view text) {
    std::size_t front = 0;
    while (front != text.size() && (text[front] == blank || text[front] == tab))
        ++front;
    text.remove_prefix(front);
    if (!text.empty() && text.front() == quote) {
        text.remove_prefix(1);
        return text.substr(0, text.find(quote));
    }
    while (!text.empty() && text.back() == blank)
        text.remove_suffix(1);
    return text;
}

} // namespace

FieldReader::FieldReader(host::Machine& machine, host::OpenFileTable& files, std::string_view role)
    : machine_(machine), files_(files), role_(role) {}

void FieldReader::fail(FailureKind kind, std::string_view doing, host::MachineReason machineReason,
                       std::string_view reason) {
    failure::Detail detail =
        host::detailOf(machine_, std::string(doing) + ' ' + role_, path_, machineReason);
    if (!reason.empty()) detail.reason = reason;
    raiseFailure(kind, std::move(detail));
}

FieldReader::~FieldReader() {
    if (!open_) return;
    try {
        release();
    } catch (...) {
        // Nothing leaves a destructor; the handle is forgotten either way.
    }
}

void FieldReader::openPlain(std::string_view path) {
    open(path, host::Sharing::compatibility);
}

void FieldReader::openShared(std::string_view path) {
    open(path, host::Sharing::denyNone);
}

void FieldReader::open(std::string_view path, host::Sharing sharing) {
    // A reader serves one role; opening it for the role's next file lets go
    // of the file it still holds, without a word.
    close();
    const std::string doing = "opening " + role_;
    if (sharing == host::Sharing::denyNone && machine_.dosVersion().major < 3)
        raiseFailure(FailureKind::featureUnavailable,
                     {doing, std::string(path), "", "sharing needs DOS 3.0 or later"});
    std::string full = host::resolveFilePath(machine_, path, doing);
    if (files_.isOpenForWriting(full)) {
        failure::Detail detail = host::detailOf(machine_, doing, full, host::MachineReason::no);
        detail.reason = "the file is open for writing in this run";
        raiseFailure(FailureKind::fileAlreadyOpen, std::move(detail));
    }

    host::Handle handle = -1;
    const DosError error = machine_.open(full, host::Access::read, sharing, handle);
    if (error != DosError::none) {
        const FailureKind kind = host::openFailure(machine_, error);
        raiseFailure(kind, host::detailOf(machine_, doing, full, host::MachineReason::yes));
    }

    path_ = std::move(full);
    handle_ = handle;
    open_ = true;
    valid_ = 0;
    blockOffset_ = 0;
    position_ = 0;
    atEnd_ = false;
    try {
        files_.add(*this);
    } catch (const std::bad_alloc&) {
        open_ = false;
        handle_ = -1;
        path_.clear();
        machine_.close(handle);
        raiseFailure(FailureKind::outOfMemory);
    }
}

void FieldReader::release() {
    const host::Handle handle = handle_;
    open_ = false;
    handle_ = -1;
    files_.remove(*this);
    path_.clear();
    // Nothing was written through a reader, so a refused close loses
    // nothing and is no failure of the program.
    machine_.close(handle);
}

void FieldReader::close() {
    if (open_) release();
}

void FieldReader::closeDropping() noexcept {
    if (!open_) return;
    try {
        release();
    } catch (...) {
        // The end of the run: nothing more can be done about it.
    }
}

// The end-of-file mark is not handed out: the position stays on it, and the
// data ends there for good.
int FieldReader::next() {
    if (position_ == valid_ && !refill()) return -1;
    const char c = block_[position_];
    if (c == endOfFileMark) {
        atEnd_ = true;
        valid_ = position_;
        return -1;
    }
    ++position_;
    return static_cast<unsigned char>(c);
}

bool FieldReader::refill() {
    if (atEnd_) return false;
    // The block used up is behind us, whatever the read answers.
    blockOffset_ += valid_;
    valid_ = 0;
    position_ = 0;
    std::size_t count = 0;
    const DosError error = machine_.read(handle_, std::span(block_.data(), blockSize), count);
    if (error != DosError::none)
        fail(host::ioFailure(machine_, error), "reading", host::MachineReason::yes);
    valid_ = count < blockSize ? count : blockSize;
    if (valid_ == 0) atEnd_ = true;
    return !atEnd_;
}

void FieldReader::takeLineFeed() {
    const int following = next();
    if (following >= 0 && following != lineFeed) back();
}

void FieldReader::collect(int c, std::size_t limit) {
    if (text_.size() >= limit)
        fail(FailureKind::illegalFunctionCall, "reading", host::MachineReason::no,
             "a value of more than 32766 bytes");
    text_ += static_cast<char>(c);
}

std::string_view FieldReader::readValue() {
    text_.clear();
    int c;
    do
        c = next();
    while (c == blank);
    if (c < 0)
        fail(FailureKind::inputPastEnd, "reading", host::MachineReason::no,
             "the data ends before the next value (are the lines ended with CR LF?)");

    if (c == quote) {
        // The opening double quote counts towards the limit.
        while ((c = next()) >= 0 && c != quote)
            if (c != nul) collect(c, maxFieldBytes - 1);
        if (c < 0) return text_; // never closed: the value runs to the end
        // After the closing quote: blanks, then a comma or a line end goes
        // with this field; anything else begins the next one.
        do
            c = next();
        while (c == blank);
        if (c == carriageReturn)
            takeLineFeed();
        else if (c >= 0 && c != comma)
            back();
        return text_;
    }

    // Unquoted: up to a comma or a line end, trimmed once it is collected.
    for (; c >= 0 && c != comma; c = next()) {
        if (c == carriageReturn) {
            takeLineFeed();
            break;
        }
        if (c == lineFeed) {
            // A line feed and a carriage return straight after it vanish.
            const int following = next();
            if (following >= 0 && following != carriageReturn) back();
        } else if (c != nul) {
            collect(c, maxFieldBytes);
        }
    }
    return unquotedValue(text_);
}

std::string_view FieldReader::nextField() {
    // As with a writer, a reader that is not open has no file behind it.
    if (!open_) raiseFailure(FailureKind::badFileNameOrNumber);
    try {
        return readValue();
    } catch (const std::bad_alloc&) {
        raiseFailure(FailureKind::outOfStringSpace);
    }
}

std::string FieldReader::readField() {
    const std::string_view value = nextField();
    try {
        return std::string(value);
    } catch (const std::bad_alloc&) {
        raiseFailure(FailureKind::outOfStringSpace);
    }
}

std::vector<std::string> FieldReader::readFields(int count) {
    std::vector<std::string> values;
    try {
        values.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    } catch (const std::bad_alloc&) {
        raiseFailure(FailureKind::outOfStringSpace);
    }
    for (int i = 0; i < count; ++i)
        values.push_back(readField());
    return values;
}

} // namespace tolvane::input
