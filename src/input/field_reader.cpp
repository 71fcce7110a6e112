// Reading comma- and line-separated text fields, one 512-byte block at a time.
#include "input/field_reader.h"

#include "failure/failure.h"
#include "host/dos_errors.h"
#include "host/services.h"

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

// Bytes that end a run of ordinary characters inside a field.
using StopSet = std::array<bool, 256>;

constexpr StopSet stopSet(std::string_view bytes) {
    StopSet set{};
    for (char c : bytes)
        set[static_cast<unsigned char>(c)] = true;
    return set;
}

constexpr StopSet quotedStops = stopSet(std::string_view("\"\0\x1A", 3));
constexpr StopSet unquotedStops = stopSet(std::string_view(",\r\n\0\x1A", 5));

// How many bytes from `from` on are ordinary for the set.
std::size_t ordinaryRun(const char* from, const char* to, const StopSet& stops) {
    const char* p = from;
    while (p != to && !stops[static_cast<unsigned char>(*p)])
        ++p;
    return static_cast<std::size_t>(p - from);
}

// An unquoted field's value out of its collected text: blanks and tabs go
// from the front; a double quote then opening it takes the text up to the
// next one (or the end) untrimmed, otherwise blanks go from the end.
void formUnquotedValue(std::string& text) {
    const std::size_t front = text.find_first_not_of(" \t");
    if (front == std::string::npos) {
        text.clear();
        return;
    }
    if (text[front] == quote) {
        const std::size_t closing = text.find(quote, front + 1);
        if (closing != std::string::npos) text.erase(closing);
        text.erase(0, front + 1);
        return;
    }
    text.erase(0, front);
    text.erase(text.find_last_not_of(blank) + 1);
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

void FieldReader::readUnquoted(std::string& text) {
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
            return;
        case carriageReturn: {
            const int following = next();
            if (following >= 0 && following != lineFeed) back();
            return;
        }
        case lineFeed: {
            // A line feed and a carriage return straight after it vanish.
            const int following = next();
            if (following >= 0 && following != carriageReturn) back();
            break;
        }
        case nul:
            break;
        default:
            if (text.size() + 1 > maxFieldBytes) raiseFailure(FailureKind::illegalFunctionCall);
            text.push_back(static_cast<char>(c));
        }
    }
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
            formUnquotedValue(text);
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
