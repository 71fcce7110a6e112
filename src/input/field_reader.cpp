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

namespace {

constexpr char blank = ' ';
constexpr char lineFeed = '\n';
constexpr char carriageReturn = '\r';
constexpr char nul = '\0';
constexpr char quote = '"';
constexpr char comma = ',';
constexpr char endOfFileMark = '\x1A';

// Bytes that end a run of ordinary characters inside a field: one printable
// byte (the comma or the double quote) and control bytes, all below 20h.
struct StopSet {
    std::array<bool, 256> stops;
    char printable;
};

constexpr StopSet stopSet(char printable, std::string_view controls) {
    StopSet set{{}, printable};
    set.stops[static_cast<unsigned char>(printable)] = true;
    for (char c : controls)
        set.stops[static_cast<unsigned char>(c)] = true;
    return set;
}

constexpr StopSet quotedStops = stopSet(quote, std::string_view("\0\x1A", 2));
constexpr StopSet unquotedStops = stopSet(comma, std::string_view("\r\n\0\x1A", 4));

// Eight bytes at a time (little-endian hosts): a mask with the high bit set
// in each byte below 20h or equal to the printable stop. The lowest marked
// byte is always one of these; above it a borrow may mark others too, so
// every mark is checked against the set.
constexpr std::uint64_t everyByte = 0x0101010101010101u;
constexpr std::uint64_t highBits = 0x8080808080808080u;

std::uint64_t candidates(std::uint64_t word, std::uint64_t printable) {
    const std::uint64_t control = (word - everyByte * 0x20) & ~word;
    const std::uint64_t equal = word ^ printable;
    const std::uint64_t match = (equal - everyByte) & ~equal;
    return (control | match) & highBits;
}

// How many bytes from `from` on are ordinary for the set. This is the hot
// loop of every field; a tab is the only byte it looks at twice.
std::size_t ordinaryRun(const char* from, const char* to, const StopSet& set) {
    const char* p = from;
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t printable = everyByte * static_cast<unsigned char>(set.printable);
        for (; to - p >= 8; p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            for (std::uint64_t mask = candidates(word, printable); mask != 0; mask &= mask - 1) {
                const int index = std::countr_zero(mask) / 8;
                if (set.stops[static_cast<unsigned char>(p[index])])
                    return static_cast<std::size_t>(p + index - from);
            }
        }
    }
    while (p != to && !set.stops[static_cast<unsigned char>(*p)])
        ++p;
    return static_cast<std::size_t>(p - from);
}

bool isBlankOrTab(char c) {
    return c == blank || c == '\t';
}

// Where an unquoted field's value lies in its collected text: blanks and
// tabs go from the front; a double quote then opening it takes the text up
// to the next one (or the end) untrimmed, otherwise blanks go from the end.
struct Span {
    std::size_t offset;
    std::size_t size;
};

Span unquotedValue(const char* text, std::size_t size) {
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

FieldReader::FieldReader(host::Machine& machine, host::OpenFileTable& files)
    : machine_(machine), files_(files) {}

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
    if (sharing == host::Sharing::denyNone && machine_.dosVersion().major < 3)
        raiseFailure(FailureKind::featureUnavailable);
    if (path.empty()) raiseFailure(FailureKind::badFileNameOrNumber);
    std::string full = host::resolvePath(machine_, path);
    if (full.find_first_of("*?") != std::string::npos) raiseFailure(FailureKind::badFileName);
    if (files_.isOpenForWriting(full)) raiseFailure(FailureKind::fileAlreadyOpen);

    host::Handle handle = -1;
    const DosError error = machine_.open(full, host::Access::read, sharing, handle);
    if (error != DosError::none) raiseFailure(host::openFailure(machine_, error));

    path_ = std::move(full);
    handle_ = handle;
    open_ = true;
    valid_ = 0;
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

// The fast path: a byte from the block. The end-of-file mark is not handed
// out; the position stays on it and the block ends there for good.
int FieldReader::next() {
    if (position_ == valid_) return refill();
    const char c = block_[position_];
    if (c == endOfFileMark) {
        atEnd_ = true;
        valid_ = position_;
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
    std::size_t count = 0;
    const DosError error = machine_.read(handle_, block_, count);
    if (error != DosError::none) raiseFailure(host::ioFailure(machine_, error));
    position_ = 0;
    valid_ = count < block_.size() ? count : block_.size();
    if (valid_ == 0) {
        atEnd_ = true;
        return -1;
    }
    return next();
}

void FieldReader::readQuoted(std::string& text) {
    // The opening double quote counts towards the limit.
    constexpr std::size_t limit = maxFieldBytes - 1;
    int c;
    for (;;) {
        const std::size_t run =
            ordinaryRun(block_.data() + position_, block_.data() + valid_, quotedStops);
        if (run != 0) {
            if (text.size() + run > limit) raiseFailure(FailureKind::illegalFunctionCall);
            text.append(block_.data() + position_, run);
            position_ += run;
        }
        c = next();
        if (c < 0 || c == quote) break;
        if (c == nul) continue;
        if (text.size() + 1 > limit) raiseFailure(FailureKind::illegalFunctionCall);
        text.push_back(static_cast<char>(c));
    }
    if (c < 0) return;

    // After the closing quote: blanks, then a comma or a line end goes with
    // this field; anything else starts the next one.
    int after;
    do
        after = next();
    while (after == blank);
    if (after < 0 || after == comma) return;
    if (after == carriageReturn) {
        const int following = next();
        if (following >= 0 && following != lineFeed) back();
        return;
    }
    back();
}

void FieldReader::readUnquoted(std::string& value) {
    // Most fields lie whole in the block, ended by a comma or a line end:
    // their value is cut straight out of it.
    {
        const char* const start = block_.data() + position_;
        const std::size_t run = ordinaryRun(start, block_.data() + valid_, unquotedStops);
        const std::size_t stop = position_ + run;
        if (stop != valid_ && (block_[stop] == comma || block_[stop] == carriageReturn)) {
            if (run > maxFieldBytes) raiseFailure(FailureKind::illegalFunctionCall);
            const Span span = unquotedValue(start, run);
            value.assign(start + span.offset, span.size);
            position_ = stop + 1;
            if (block_[stop] == carriageReturn) {
                const int following = next();
                if (following >= 0 && following != lineFeed) back();
            }
            return;
        }
    }

    std::string text;
    for (;;) {
        const std::size_t run =
            ordinaryRun(block_.data() + position_, block_.data() + valid_, unquotedStops);
        if (run != 0) {
            if (text.size() + run > maxFieldBytes) raiseFailure(FailureKind::illegalFunctionCall);
            text.append(block_.data() + position_, run);
            position_ += run;
        }
        const int c = next();
        switch (c) {
        case -1:
        case comma:
            break;
        case carriageReturn: {
            const int following = next();
            if (following >= 0 && following != lineFeed) back();
            break;
        }
        case lineFeed: {
            // A line feed and a carriage return straight after it vanish.
            const int following = next();
            if (following >= 0 && following != carriageReturn) back();
            continue;
        }
        case nul:
            continue;
        default:
            if (text.size() + 1 > maxFieldBytes) raiseFailure(FailureKind::illegalFunctionCall);
            text.push_back(static_cast<char>(c));
            continue;
        }
        break;
    }
    const Span span = unquotedValue(text.data(), text.size());
    text.erase(span.offset + span.size);
    text.erase(0, span.offset);
    value = std::move(text);
}

std::string FieldReader::readField() {
    // As with a writer, a reader that is not open has no file behind it.
    if (!open_) raiseFailure(FailureKind::badFileNameOrNumber);
    int c;
    do
        c = next();
    while (c == blank);
    if (c < 0) raiseFailure(FailureKind::inputPastEnd);

    std::string text;
    try {
        if (c == quote) {
            readQuoted(text);
        } else {
            back();
            readUnquoted(text);
        }
    } catch (const std::bad_alloc&) {
        raiseFailure(FailureKind::outOfStringSpace);
    }
    return text;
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
