// Reading comma- and line-separated text fields, one 512-byte block at a time.
#include "input/field_reader.h"

#include "failure/failure.h"
#include "host/dos_errors.h"
#include "host/services.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

namespace tolvane::input {

using failure::FailureKind;
using failure::raiseFailure;
using host::DosError;

using namespace fieldbytes;

namespace {

// Bytes that end a run of ordinary characters inside a field: one printable
// byte (the comma or the double quote) and some control bytes below 20h,
// given as a bit set.
template <char printable, std::uint32_t controls> constexpr bool endsRun(unsigned char c) {
    // Without branches: whether a byte ends the run is as unforeseeable as
    // the data.
    const bool isPrintable = c == static_cast<unsigned char>(printable);
    const std::uint32_t isControl = static_cast<std::uint32_t>(c < 0x20) & (controls >> (c & 0x1F));
    return isPrintable | ((isControl & 1) != 0);
}

constexpr std::uint32_t bit(char c) {
    return std::uint32_t{1} << static_cast<unsigned char>(c);
}

// Finding the end of a run is the hot loop of every field. On little-endian
// hosts it looks at eight bytes at a time, with a mask that has the high
// bit set in each byte below 20h or equal to the printable stop. A borrow
// may also mark bytes above a true one, but never one below it, and no true
// one is ever left unmarked; so the marks, lowest first, are checked one by
// one, and an ordinary control byte such as a tab is merely passed over.
// The words may reach past `to` into the padding after the block; a stop
// found there counts as none.
constexpr std::uint64_t everyByte = 0x0101010101010101u;
constexpr std::uint64_t highBits = 0x8080808080808080u;

template <char printable, std::uint32_t controls>
[[gnu::always_inline]] inline const char* runEnd(const char* from, const char* to) {
    if constexpr (std::endian::native == std::endian::little) {
        for (const char* p = from; p < to; p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t equal = word ^ (everyByte * static_cast<unsigned char>(printable));
            std::uint64_t marks =
                (((word - everyByte * 0x20) & ~word) | ((equal - everyByte) & ~equal)) & highBits;
            for (; marks != 0; marks &= marks - 1) {
                const int shift = std::countr_zero(marks) - 7;
                if (endsRun<printable, controls>(static_cast<unsigned char>(word >> shift))) {
                    const char* const stop = p + shift / 8;
                    return stop < to ? stop : to;
                }
            }
        }
        return to;
    } else {
        const char* p = from;
        while (p != to && !endsRun<printable, controls>(static_cast<unsigned char>(*p)))
            ++p;
        return p;
    }
}

// A quoted field runs to a double quote; an unquoted one to a comma or a
// line end, with NULs and line feeds dropped on the way. Either ends at
// the end-of-file mark.
inline const char* quotedRunEnd(const char* from, const char* to) {
    return runEnd<quote, bit(nul) | bit(endOfFileMark)>(from, to);
}

inline const char* unquotedRunEnd(const char* from, const char* to) {
    return runEnd<comma, bit(carriageReturn) | bit(lineFeed) | bit(nul) | bit(endOfFileMark)>(from,
                                                                                              to);
}

inline std::size_t quotedRun(const char* from, const char* to) {
    return static_cast<std::size_t>(quotedRunEnd(from, to) - from);
}

inline std::size_t unquotedRun(const char* from, const char* to) {
    return static_cast<std::size_t>(unquotedRunEnd(from, to) - from);
}

bool isBlankOrTab(char c) {
    return c == blank || c == tab;
}

// Where an unquoted field's value lies in its collected text: blanks and
// tabs go from the front; a double quote then opening it takes the text up
// to the next one (or the end) untrimmed, otherwise blanks go from the end.
struct Span {
    std::size_t offset;
    std::size_t size;
};

inline Span unquotedValue(const char* text, std::size_t size) {
    std::size_t front = 0;
    while (front != size && isBlankOrTab(text[front]))
        ++front;
    if (front != size && text[front] == quote) {
        const char* const inside = text + front + 1;
        const std::size_t rest = size - front - 1;
        const void* closing = std::memchr(inside, quote, rest);
        return {front + 1,
                closing ? static_cast<std::size_t>(static_cast<const char*>(closing) - inside)
                        : rest};
    }
    std::size_t end = size;
    while (end != front && text[end - 1] == blank)
        --end;
    return {front, end - front};
}

} // namespace

FieldReader::FieldReader(host::Machine& machine, host::OpenFileTable& files, std::string_view role)
    : machine_(machine), files_(files), role_(role) {}

void FieldReader::fail(FailureKind kind, std::string_view doing, bool refused,
                       std::string_view reason) {
    failure::Detail detail =
        host::detailOf(machine_, std::string(doing) + ' ' + role_, path_, refused);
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
        failure::Detail detail = host::detailOf(machine_, doing, full, false);
        detail.reason = "the file is open for writing in this run";
        raiseFailure(FailureKind::fileAlreadyOpen, std::move(detail));
    }

    host::Handle handle = -1;
    const DosError error = machine_.open(full, host::Access::read, sharing, handle);
    if (error != DosError::none) {
        const FailureKind kind = host::openFailure(machine_, error);
        raiseFailure(kind, host::detailOf(machine_, doing, full, true));
    }

    path_ = std::move(full);
    handle_ = handle;
    open_ = true;
    valid_ = 0;
    blockOffset_ = 0;
    position_ = 0;
    atEnd_ = false;
    fields_.forget();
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
    fields_.forget();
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

// The fast path: a byte from the block. The end-of-file mark is not handed
// out; the position stays on it and the block ends there for good.
int FieldReader::next() {
    if (position_ == valid_) return refill();
    const char c = block_[position_];
    if (c == endOfFileMark) {
        atEnd_ = true;
        valid_ = position_;
        fields_.forget();
        return -1;
    }
    ++position_;
    return static_cast<unsigned char>(c);
}

void FieldReader::back() {
    --position_;
}

int FieldReader::refill() {
    if (atEnd_) return -1;
    // The block used up is behind us, whatever the read answers.
    blockOffset_ += valid_;
    valid_ = 0;
    position_ = 0;
    fields_.forget();
    std::size_t count = 0;
    const DosError error = machine_.read(handle_, std::span(block_.data(), blockSize), count);
    if (error != DosError::none) fail(host::ioFailure(machine_, error), "reading", true);
    position_ = 0;
    valid_ = count < blockSize ? count : blockSize;
    fields_.forget();
    if (valid_ == 0) {
        atEnd_ = true;
        return -1;
    }
    return next();
}

// After a carriage return that ended a field: a line feed straight after it
// goes with it, anything else is the next field's.
void FieldReader::takeLineFeed() {
    const int following = next();
    if (following >= 0 && following != lineFeed) back();
}

void FieldReader::finishQuoted() {
    // After the closing quote: blanks, then a comma or a line end goes with
    // this field; anything else starts the next one.
    int after;
    do
        after = next();
    while (after == blank);
    if (after == carriageReturn)
        takeLineFeed();
    else if (after >= 0 && after != comma)
        back();
}

void FieldReader::collect(const char* from, std::size_t size, std::size_t limit) {
    if (text_.size() + size > limit)
        fail(FailureKind::illegalFunctionCall, "reading", false,
             "a value of more than 32766 bytes");
    text_.append(from, size);
}

void FieldReader::collectRun(std::size_t size, std::size_t limit) {
    collect(block_.data() + position_, size, limit);
    position_ += size;
}

void FieldReader::collectByte(int c, std::size_t limit) {
    const char byte = static_cast<char>(c);
    collect(&byte, 1, limit);
}

std::string_view FieldReader::readQuoted() {
    // The opening double quote counts towards the limit.
    constexpr std::size_t limit = maxFieldBytes - 1;
    int c;
    for (;;) {
        collectRun(quotedRun(block_.data() + position_, block_.data() + valid_), limit);
        c = next();
        if (c < 0 || c == quote) break;
        if (c != nul) collectByte(c, limit);
    }
    if (c == quote) finishQuoted();
    return text_;
}

std::string_view FieldReader::readUnquoted() {
    for (;;) {
        collectRun(unquotedRun(block_.data() + position_, block_.data() + valid_), maxFieldBytes);
        const int c = next();
        if (c < 0 || c == comma) break;
        if (c == carriageReturn) {
            takeLineFeed();
            break;
        }
        if (c == lineFeed) {
            // A line feed and a carriage return straight after it vanish.
            const int following = next();
            if (following >= 0 && following != carriageReturn) back();
        } else if (c != nul) {
            collectByte(c, maxFieldBytes);
        }
    }
    const Span span = unquotedValue(text_.data(), text_.size());
    return std::string_view(text_).substr(span.offset, span.size);
}

std::string_view FieldReader::readLong() {
    text_.clear();
    int c;
    do
        c = next();
    while (c == blank);
    if (c < 0)
        fail(FailureKind::inputPastEnd, "reading", false,
             "the data ends before the next value (are the lines ended with CR LF?)");
    if (c == quote) return readQuoted();
    back();
    return readUnquoted();
}

std::string_view FieldReader::nextFieldLong() {
    // As with a writer, a reader that is not open has no file behind it.
    if (!open_) raiseFailure(FailureKind::badFileNameOrNumber);
    BlockField field;
    if (fields_.takeAny(block_.data(), valid_, position_, field)) {
        position_ = field.next;
        return {block_.data() + field.from, field.size};
    }
    try {
        return readLong();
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
