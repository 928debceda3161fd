#include "signing/Parameters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "primitives/ByteOrder.h"
#include "primitives/KeyedInsertionSort.h"
#include "primitives/SizeArithmetic.h"

namespace tqoauth::detail {

namespace {

// A piece with its first eight bytes as a big-endian number (zero-padded), so that most
// comparisons are one integer comparison instead of a call to memcmp. Keys that differ order
// the pieces exactly as their bytes do; equal keys fall back to comparing the whole pieces.
struct KeyedPiece {
    std::uint64_t prefix;
    std::string_view piece;
};

}  // namespace

std::uint64_t prefixKey(std::string_view piece) {
    if (piece.size() >= 8) return bigEndianWord(piece.data());
    char bytes[8] = {};
    if (!piece.empty()) std::memcpy(bytes, piece.data(), piece.size());
    return bigEndianWord(bytes);
}

// Counted sixteen bytes a step without a branch where the processor allows: each step adds its
// count of piece starts, which the sums of absolute differences from zero give.
std::size_t nonEmptyPieceCount(std::string_view text) {
    if (text.empty()) return 0;
    std::size_t count = text.front() != '&';
    std::size_t i = 1;
#if defined(__SSE2__)
    __m128i sums = _mm_setzero_si128();
    const __m128i ampersand = _mm_set1_epi8('&');
    for (; i + 16 <= text.size(); i += 16) {
        const auto* bytes = reinterpret_cast<const __m128i*>(text.data() + i);
        const __m128i here = _mm_cmpeq_epi8(_mm_loadu_si128(bytes), ampersand);
        const __m128i before = _mm_cmpeq_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i - 1)), ampersand);
        const __m128i starts = _mm_and_si128(_mm_andnot_si128(here, before), _mm_set1_epi8(1));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(starts, _mm_setzero_si128()));
    }
    count += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i < text.size(); ++i) count += text[i] != '&' && text[i - 1] == '&';
    return count;
}

std::size_t appendNonEmptyPieces(Pieces& pieces, std::string_view text) {
    std::size_t empty = 0;
    forEachPiece(text, [&pieces, &empty](std::string_view piece) {
        if (piece.empty()) {
            ++empty;
        } else {
            pieces.push_back(piece);
        }
    });
    return empty;
}

void sortPieces(Pieces& pieces) {
    // A few pieces sort by insertion in place, with each piece's key in a list beside it.
    constexpr std::size_t kFewPieces = 32;
    if (pieces.size() <= kFewPieces) {
        insertionSortByKeys<kFewPieces>(
            pieces, [](std::string_view piece) { return prefixKey(piece); }, std::less<>());
        return;
    }
    std::vector<KeyedPiece> keyed;
    keyed.reserve(pieces.size());
    for (const std::string_view piece : pieces) keyed.push_back({prefixKey(piece), piece});
    std::sort(keyed.begin(), keyed.end(), [](const KeyedPiece& a, const KeyedPiece& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return a.piece < b.piece;
    });
    for (std::size_t i = 0; i < pieces.size(); ++i) pieces[i] = keyed[i].piece;
}

namespace {

// A piece of the list by its prefix key and position; 16 bytes, so that the radix sort below
// moves little.
struct SortEntry {
    std::uint64_t prefix;
    std::uint32_t position;
    // The piece's length when the prefix holds all of it; kLongPiece otherwise. Pieces whose
    // prefixes hold them whole compare by prefix and length alone.
    std::uint8_t shortLength;
    bool isNew;
};

constexpr std::uint8_t kLongPiece = 9;

std::uint8_t shortLength(std::string_view piece) {
    return static_cast<std::uint8_t>(std::min<std::size_t>(piece.size(), kLongPiece));
}

// Orders two entries of equal prefix as their pieces' bytes do.
bool lessWithEqualPrefix(const SortEntry& a, const SortEntry& b, const Pieces& pieces) {
    if (a.shortLength != kLongPiece && b.shortLength != kLongPiece) {
        return a.shortLength < b.shortLength;
    }
    return pieces[a.position] < pieces[b.position];
}

bool equalWithEqualPrefix(const SortEntry& a, const SortEntry& b, const Pieces& pieces) {
    if (a.shortLength != kLongPiece || b.shortLength != kLongPiece) {
        return a.shortLength == b.shortLength;
    }
    return pieces[a.position] == pieces[b.position];
}

// Sorts by prefix key with a least-significant-digit radix sort, which takes the same time per
// entry for any number of entries, then each run of equal keys by the whole piece. Eleven bits
// a pass: six passes cover the key with a counter table that stays in the first-level cache;
// a pass over bits that all keys share is skipped.
void sortEntries(std::vector<SortEntry>& entries, const Pieces& pieces) {
    constexpr int kDigitBits = 11;
    constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;
    std::vector<SortEntry> buffer(entries.size());
    for (int shift = 0; shift < 64; shift += kDigitBits) {
        const auto digitOf = [shift](const SortEntry& entry) {
            return static_cast<std::size_t>((entry.prefix >> shift) & (kDigits - 1));
        };
        std::array<std::uint32_t, kDigits + 1> starts{};
        for (const SortEntry& entry : entries) ++starts[digitOf(entry) + 1];
        if (std::find(starts.begin(), starts.end(), entries.size()) != starts.end()) continue;
        for (std::size_t digit = 1; digit < starts.size(); ++digit) {
            starts[digit] += starts[digit - 1];
        }
        for (const SortEntry& entry : entries) buffer[starts[digitOf(entry)]++] = entry;
        entries.swap(buffer);
    }
    for (auto runBegin = entries.begin(); runBegin != entries.end();) {
        auto runEnd = runBegin + 1;
        while (runEnd != entries.end() && runEnd->prefix == runBegin->prefix) ++runEnd;
        if (runEnd - runBegin > 1) {
            std::sort(runBegin, runEnd, [&pieces](const SortEntry& a, const SortEntry& b) {
                return lessWithEqualPrefix(a, b, pieces);
            });
        }
        runBegin = runEnd;
    }
}

}  // namespace

void sortPiecesAddingNewOnes(Pieces& pieces, std::size_t newPiecesBegin) {
    // One sort brings equal pieces together, so a new piece that repeats another is seen next
    // to it: nothing is hashed, and no input costs more than O(n log n).
    if (pieces.size() > std::numeric_limits<std::uint32_t>::max()) throwTooLarge();
    std::vector<SortEntry> entries;
    entries.reserve(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        entries.push_back({prefixKey(pieces[i]), static_cast<std::uint32_t>(i),
                           shortLength(pieces[i]), i >= newPiecesBegin});
    }
    sortEntries(entries, pieces);
    Pieces sorted;
    sorted.reserve(pieces.size());
    for (auto runBegin = entries.begin(); runBegin != entries.end();) {
        const std::string_view piece = pieces[runBegin->position];
        auto runEnd = runBegin + 1;
        while (runEnd != entries.end() && runEnd->prefix == runBegin->prefix &&
               equalWithEqualPrefix(*runEnd, *runBegin, pieces)) {
            ++runEnd;
        }
        // A run of equal pieces keeps every old one; only without one does a new one enter,
        // and then once.
        const std::size_t before = sorted.size();
        for (auto entry = runBegin; entry != runEnd; ++entry) {
            if (!entry->isNew) sorted.push_back(piece);
        }
        if (sorted.size() == before) sorted.push_back(piece);
        runBegin = runEnd;
    }
    pieces = std::move(sorted);
}

}  // namespace tqoauth::detail
