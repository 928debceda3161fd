#include "signing/Parameters.h"

#include <algorithm>
#include <functional>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "primitives/PrefixKeySort.h"

namespace tqoauth::detail {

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
    sortByPrefixKey(
        pieces, [](std::string_view piece) { return prefixKey(piece); }, std::less<>());
}

void sortPiecesAddingNewOnes(Pieces& pieces, std::size_t newPiecesBegin) {
    // One sort brings equal pieces together, so a new piece that repeats another is seen next
    // to it: nothing is hashed, and no input costs more than O(n log n). The pieces sort by
    // position, which tells old from new.
    std::vector<std::size_t> order(pieces.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    sortByPrefixKey(
        order, [&pieces](std::size_t position) { return prefixKey(pieces[position]); },
        [&pieces](std::size_t a, std::size_t b) { return pieces[a] < pieces[b]; });
    Pieces sorted;
    sorted.reserve(pieces.size());
    for (auto runBegin = order.begin(); runBegin != order.end();) {
        const std::string_view piece = pieces[*runBegin];
        const auto runEnd = std::find_if(runBegin + 1, order.end(), [&](std::size_t position) {
            return pieces[position] != piece;
        });
        // A run of equal pieces keeps every old one; only without one does a new one enter,
        // and then once.
        const std::size_t before = sorted.size();
        for (auto position = runBegin; position != runEnd; ++position) {
            if (*position < newPiecesBegin) sorted.push_back(piece);
        }
        if (sorted.size() == before) sorted.push_back(piece);
        runBegin = runEnd;
    }
    pieces = std::move(sorted);
}

}  // namespace tqoauth::detail
