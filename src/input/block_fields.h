// The fields that lie whole in one block of an input file, found with one
// pass over the block.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace tolvane::input {

// Where one field's value lies in the block, and where the next read
// starts: past the byte that ended the field (a comma or a line end) or, after
// a closing double quote, on the byte that begins the next field.
struct BlockField {
    std::size_t from;
    std::size_t size;
    std::size_t next;
};

namespace fieldbytes {

// What a byte means to the block's fields, in three places: as the first
// byte of a field, inside an unquoted value, inside a quoted one.
enum class Kind : std::uint8_t {
    part,     // part of the value (or, first, the start of an unquoted one)
    blank,    // first: a blank, skipped
    quote,    // first: opens a quoted value
    valueEnd, // in an unquoted value: the comma; in a quoted one: the quote
    lineEnd,  // in an unquoted value: the carriage return
    other,    // anything that is left to the long way
};

inline constexpr char blank = ' ';
inline constexpr char tab = '\t';
inline constexpr char lineFeed = '\n';
inline constexpr char carriageReturn = '\r';
inline constexpr char quote = '"';
inline constexpr char comma = ',';
inline constexpr char nul = '\0';
inline constexpr char endOfFileMark = '\x1A';

struct Meaning {
    char byte;
    Kind kind;
};

template <std::size_t n> constexpr std::array<Kind, 256> kinds(const Meaning (&some)[n]) {
    std::array<Kind, 256> table{};
    for (const Meaning& meaning : some)
        table[static_cast<unsigned char>(meaning.byte)] = meaning.kind;
    return table;
}

// A tab in front of an unquoted value is trimmed, and a double quote after
// it would make a value of its own kind; a NUL or a line feed is dropped.
inline constexpr std::array<Kind, 256> startKind = kinds({{blank, Kind::blank},
                                                          {quote, Kind::quote},
                                                          {tab, Kind::other},
                                                          {lineFeed, Kind::other},
                                                          {nul, Kind::other},
                                                          {endOfFileMark, Kind::other}});
inline constexpr std::array<Kind, 256> runKind = kinds({{comma, Kind::valueEnd},
                                                        {carriageReturn, Kind::lineEnd},
                                                        {lineFeed, Kind::other},
                                                        {nul, Kind::other},
                                                        {endOfFileMark, Kind::other}});
inline constexpr std::array<Kind, 256> quotedKind =
    kinds({{quote, Kind::valueEnd}, {nul, Kind::other}, {endOfFileMark, Kind::other}});

inline Kind of(const std::array<Kind, 256>& table, char c) {
    return table[static_cast<unsigned char>(c)];
}

} // namespace fieldbytes

// A field lies whole in the block when everything that decides its value
// and its end is in the block: its first byte, the byte that ends it, and
// the byte after a carriage return or after the blanks that follow a
// closing double quote. The plain ones of those are taken here, one after
// another: a field with a NUL or a lone line feed in it, an unquoted one
// that opens with a tab, one that meets the end of the data or the end of
// the block, is left to be read the long way.
//
// Each field's start depends on where the last one ended. Looking for the
// ends byte by byte would make every field wait for the search of the one
// before; so the block's bytes are sorted into a bit map, all at once, and
// the fields are then found by walking through the marked bytes in turn,
// each passed by dropping its bit.
class BlockFields {
  public:
    static constexpr std::size_t blockSize = 512;

    // The plain field at `at`, the position of the reader, when it is not
    // quoted and ends within the block: the common case, taken in a few
    // steps. Anything else, or a block not yet mapped, leaves everything as
    // it was and gives false.
    bool take(const char* block, std::size_t at, BlockField& field) {
        using namespace fieldbytes;
        if (!ready_) return false;
        std::size_t first = at;
        Kind opening;
        while ((opening = of(startKind, block[first])) == Kind::blank)
            ++first;
        if (opening != Kind::part) return false;
        // Blanks are never marked, so the lowest mark lies at or after the
        // field's first byte.
        const std::size_t stop = lowest();
        const Kind kind = of(runKind, block[stop]);
        if (kind == Kind::lineEnd) {
            if (block[stop + 1] != lineFeed) return false;
        } else if (kind != Kind::valueEnd) {
            return false;
        }
        passLowest();
        field = {first, trimmedEnd(block, first, stop) - first, stop + 1};
        if (kind == Kind::lineEnd) {
            pass();
            ++field.next;
        }
        return true;
    }

    // Any plain field at `at`: the block is mapped first if it is not yet.
    // The byte after the valid ones is this walk's own: it puts an
    // end-of-file mark there. When the field is not a plain one, the walk
    // stops until the reader has read it the long way and comes back.
    bool takeAny(char* block, std::size_t valid, std::size_t at, BlockField& field);

    // The block has changed (a new one was read, the end of the data was
    // met in it, the reader was opened again).
    void forget() {
        ready_ = false;
        mapped_ = false;
    }

  private:
    static constexpr std::size_t words = blockSize / 64;

    // Where an unquoted value that starts at `first`, on a byte that is no
    // blank, ends when its run stops at `stop`: past its last byte before
    // the stop that is not a blank.
    static std::size_t trimmedEnd(const char* block, std::size_t first, std::size_t stop) {
        std::size_t end = stop;
        while (end != first && block[end - 1] == fieldbytes::blank)
            --end;
        return end;
    }

    void map(char* block, std::size_t valid);

    // The lowest mark not yet passed; one is always found.
    std::size_t lowest() {
        reach();
        return word_ * 64 + static_cast<std::size_t>(std::countr_zero(bits_));
    }
    // Passing the lowest mark: passLowest() right after lowest(), pass()
    // at any time.
    void passLowest() { bits_ &= bits_ - 1; }
    void pass() {
        reach();
        passLowest();
    }
    void reach() {
        while (bits_ == 0)
            bits_ = marks_[++word_];
    }

    // Bit i stands for byte i of the block. Marked are the bytes that may
    // end a run of a value: a comma, a double quote, or any byte below 20h
    // (a carriage return, a line feed, a NUL, the end-of-file mark, and
    // others that are let pass). Every bit from the end of the valid bytes
    // on is set, one word past the block included, so that the walk always
    // stops by then.
    alignas(16) std::array<std::uint64_t, words + 1> marks_{};
    bool mapped_ = false;
    // The walk: the marks not yet passed are those of bits_ in word word_
    // and all of the later words. It is ready when that matches the
    // reader's position.
    bool ready_ = false;
    std::size_t word_ = 0;
    std::uint64_t bits_ = 0;
};

} // namespace tolvane::input
