// The plain fields of one block: its bytes sorted into a bit map, then the
// fields found one marked byte after another.
#include "input/block_fields.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvane::input {

using namespace fieldbytes;

namespace {
constexpr std::uint64_t allBits = ~std::uint64_t{0};
} // namespace

void BlockFields::map(char* block, std::size_t valid) {
#if defined(__SSE2__)
    // Sixteen bytes a step, each step's sixteen bits stored in turn: on
    // this little-endian host they line up as the bits of the words.
    static_assert(std::endian::native == std::endian::little);
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    const __m128i commas = _mm_set1_epi8(comma);
    const __m128i quotes = _mm_set1_epi8(quote);
    auto* const marks = reinterpret_cast<unsigned char*>(marks_.data());
    for (std::size_t at = 0; at < valid; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + at));
        const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
        const __m128i stops =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, commas), _mm_cmpeq_epi8(bytes, quotes));
        const auto marked =
            static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_or_si128(controls, stops)));
        std::memcpy(marks + at / 8, &marked, sizeof marked);
    }
#else
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20; };
    for (std::size_t word = 0; word * 64 < valid; ++word) {
        std::uint64_t marked = 0;
        for (std::size_t bit = 0; bit < 64 && word * 64 + bit < valid; ++bit) {
            const char c = block[word * 64 + bit];
            const std::uint64_t mask = std::uint64_t{1} << bit;
            if (isControl(c) || c == comma || c == quote) marked |= mask;
        }
        marks_[word] = marked;
    }
#endif
    // Everything from the end of the valid bytes on is set.
    for (std::size_t word = valid / 64; word <= words; ++word) {
        const std::uint64_t beyond = word == valid / 64 ? allBits << (valid % 64) : allBits;
        marks_[word] |= beyond;
    }
    // An end-of-file mark after the last valid byte: whatever runs into
    // the end of the block stops there, as at the end of the data, and is
    // left to the long way.
    block[valid] = endOfFileMark;
    mapped_ = true;
}

bool BlockFields::takeAny(char* block, std::size_t valid, std::size_t at, BlockField& field) {
    if (at >= valid) return false;
    if (!mapped_) map(block, valid);
    if (!ready_) {
        word_ = at / 64;
        bits_ = marks_[word_] & (allBits << (at % 64));
        ready_ = true;
    }
    if (take(block, at, field)) return true;
    // Whatever is not taken, the walk stops: the marks it has passed on
    // the way no longer match the position.
    ready_ = false;

    std::size_t first = at;
    Kind opening;
    while ((opening = of(startKind, block[first])) == Kind::blank)
        ++first;
    // Blanks are never marked, so the lowest mark lies at or after the
    // field's first byte.
    std::size_t stop = lowest();
    if (opening == Kind::part) {
        // Double quotes, tabs and other control bytes are part of the value.
        Kind kind;
        while ((kind = of(runKind, block[stop])) == Kind::part) {
            passLowest();
            stop = lowest();
        }
        if (kind == Kind::other) return false;
        passLowest();
        std::size_t next = stop + 1;
        if (kind == Kind::lineEnd) {
            if (block[next] == lineFeed) {
                pass();
                ++next;
            } else if (next == valid) {
                return false; // whether a line feed follows is in the next block
            }
        }
        field = {first, trimmedEnd(block, first, stop) - first, next};
    } else if (opening == Kind::quote) {
        // Up to the closing quote; commas, line ends, tabs and other control
        // bytes are part of the value.
        passLowest();
        Kind kind;
        for (stop = lowest(); (kind = of(quotedKind, block[stop])) == Kind::part; stop = lowest())
            passLowest();
        if (kind == Kind::other) return false;
        passLowest();
        // Blanks, then a comma or a line end goes with the field; anything
        // else is the next one's first byte, and the lowest mark if it is
        // marked.
        std::size_t next = stop + 1;
        while (block[next] == blank)
            ++next;
        if (next == valid) return false;
        if (block[next] == comma) {
            pass();
            ++next;
        } else if (block[next] == carriageReturn) {
            if (next + 1 == valid) return false;
            pass();
            ++next;
            if (block[next] == lineFeed) {
                pass();
                ++next;
            }
        }
        field = {first + 1, stop - first - 1, next};
    } else {
        return false;
    }
    ready_ = true;
    return true;
}

} // namespace tolvane::input
