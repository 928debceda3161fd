// Scans of a text for bytes, sixteen bytes a step where the build has SSE2 (every x86-64 build)
// and a byte at a time elsewhere. Each scan has its byte-at-a-time form beside it, named
// ...ByBytes, which is what it computes and what the tests hold it to. No scan reads outside the
// text.
#ifndef TQOAUTH_SRC_PRIMITIVES_BYTESCAN_H
#define TQOAUTH_SRC_PRIMITIVES_BYTESCAN_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tqoauth::detail {

#if defined(__SSE2__)
// The sixteen bytes at `at`.
inline __m128i loadBlock(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One bit a lane, set where the lane of `mask` is set.
inline unsigned laneBits(__m128i mask) { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }

// The lanes of `v` within [low, high] as a mask; bytes from 0x80 on compare as negative and
// never fall within a printable range.
inline __m128i lanesInRange(__m128i v, char low, char high) {
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1))));
}

// Adds up lanes that hold 0 or 1 over many blocks, by sums of absolute differences from zero (a
// popcount instruction is not part of the x86-64 baseline).
class LaneCounter {
public:
    void add(__m128i ones) {
        _sums = _mm_add_epi64(_sums, _mm_sad_epu8(ones, _mm_setzero_si128()));
    }
    [[nodiscard]] std::size_t total() const {
        std::uint64_t halves[2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), _sums);
        return static_cast<std::size_t>(halves[0] + halves[1]);
    }

private:
    __m128i _sums = _mm_setzero_si128();
};
#endif

// Calls `visit` with the place of every `byte` in `text` from `from` on, in order.
template <typename Visit>
void forEachByteByBytes(std::string_view text, char byte, Visit visit, std::size_t from = 0) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == byte) visit(i);
    }
}

// The same over the whole text, each place found from a step's mask, so that frequent bytes cost
// no call each.
template <typename Visit>
void forEachByte(std::string_view text, char byte, Visit visit) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= text.size(); i += 16) {
        unsigned found = laneBits(_mm_cmpeq_epi8(loadBlock(text.data() + i), _mm_set1_epi8(byte)));
        for (; found != 0; found &= found - 1) {
            visit(i + static_cast<std::size_t>(__builtin_ctz(found)));
        }
    }
#endif
    forEachByteByBytes(text, byte, visit, i);
}

// How many bytes of `text` other than `separator`, from `from` on, follow a `separator`: the
// pieces after the first that a split at `separator` gives, empty ones left out.
[[nodiscard]] inline std::size_t countSeparatorRunEndsByBytes(std::string_view text, char separator,
                                                              std::size_t from = 1) {
    std::size_t count = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        count += text[i] != separator && text[i - 1] == separator;
    }
    return count;
}

// The same over the whole text.
[[nodiscard]] inline std::size_t countSeparatorRunEnds(std::string_view text, char separator) {
    std::size_t count = 0;
    std::size_t i = 1;
#if defined(__SSE2__)
    LaneCounter ends;
    const __m128i wanted = _mm_set1_epi8(separator);
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i here = _mm_cmpeq_epi8(loadBlock(text.data() + i), wanted);
        const __m128i before = _mm_cmpeq_epi8(loadBlock(text.data() + i - 1), wanted);
        ends.add(_mm_and_si128(_mm_andnot_si128(here, before), _mm_set1_epi8(1)));
    }
    count = ends.total();
#endif
    return count + countSeparatorRunEndsByBytes(text, separator, i);
}

// Whether `c` is an ASCII letter, digit or "_", the bytes of most parameter names.
[[nodiscard]] inline bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where the run of word bytes from `from` on ends in `text`.
[[nodiscard]] inline std::size_t wordLengthByBytes(std::string_view text, std::size_t from = 0) {
    std::size_t i = from;
    while (i < text.size() && isWordByte(text[i])) ++i;
    return i;
}

// How many bytes at the start of `text` are word bytes.
[[nodiscard]] inline std::size_t wordLength(std::string_view text) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i v = loadBlock(text.data() + i);
        const __m128i word = _mm_or_si128(
            _mm_or_si128(lanesInRange(v, 'a', 'z'), lanesInRange(v, 'A', 'Z')),
            _mm_or_si128(lanesInRange(v, '0', '9'), _mm_cmpeq_epi8(v, _mm_set1_epi8('_'))));
        const unsigned others = ~laneBits(word) & 0xFFFF;
        if (others != 0) return i + static_cast<std::size_t>(__builtin_ctz(others));
    }
#endif
    return wordLengthByBytes(text, i);
}

// Where the first '"' of `text` stands (npos without one), and whether a "%" or a byte that no
// header may hold (a control byte other than tab, DEL, or a byte from 0x80 on) comes before it.
struct QuoteScan {
    std::size_t close = std::string_view::npos;
    bool holdsEscape = false;
    bool holdsUnprintable = false;
};

[[nodiscard]] inline bool isUnprintableInHeader(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte >= 0x7f;
}

// The scan of `text` from `from` on, continuing `found`.
[[nodiscard]] inline QuoteScan scanToQuoteByBytes(std::string_view text, QuoteScan found = {},
                                                  std::size_t from = 0) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '"') {
            found.close = i;
            return found;
        }
        found.holdsEscape |= text[i] == '%';
        found.holdsUnprintable |= isUnprintableInHeader(text[i]);
    }
    return found;
}

// The scan of the whole text.
[[nodiscard]] inline QuoteScan scanToQuote(std::string_view text) {
    QuoteScan found;
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i block = loadBlock(text.data() + i);
        const unsigned quotes = laneBits(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')));
        const unsigned percents = laneBits(_mm_cmpeq_epi8(block, _mm_set1_epi8('%')));
        // Bytes from 0x80 on compare as negative, so "below 0x20" takes them too.
        const unsigned unprintable =
            laneBits(_mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\t')),
                                                   _mm_cmplt_epi8(block, _mm_set1_epi8(0x20))),
                                  _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7f))));
        if (quotes != 0) {
            // The lanes below the lowest quote.
            const unsigned before = (quotes ^ (quotes - 1)) & ~quotes;
            found.holdsEscape |= (percents & before) != 0;
            found.holdsUnprintable |= (unprintable & before) != 0;
            found.close = i + static_cast<std::size_t>(__builtin_ctz(quotes));
            return found;
        }
        found.holdsEscape |= percents != 0;
        found.holdsUnprintable |= unprintable != 0;
    }
#endif
    return scanToQuoteByBytes(text, found, i);
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_BYTESCAN_H
