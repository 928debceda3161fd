#include "normalize/Parameters.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "primitives/ByteScan.h"
#include "primitives/PrefixKeySort.h"

namespace tqoauth::detail {

std::size_t nonEmptyPieceCount(std::string_view text) {
    if (text.empty()) return 0;
    return std::size_t{text.front() != '&'} + countSeparatorRunEnds(text, '&');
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
