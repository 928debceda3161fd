// The parameter list of a signature: protocol, query and form body pieces, kept as views into
// the texts they come from.
#ifndef TQOAUTH_SRC_NORMALIZE_PARAMETERS_H
#define TQOAUTH_SRC_NORMALIZE_PARAMETERS_H

#include <cstddef>
#include <string_view>
#include <vector>

namespace tqoauth::detail {

using Pieces = std::vector<std::string_view>;

// Calls `visit` with every piece of `text` split at "&", duplicates and empty pieces included
// ("" gives one empty piece, "a&" gives "a" and "").
template <typename Visit>
void forEachPiece(std::string_view text, Visit visit) {
    std::size_t start = 0;
    while (true) {
        const std::size_t ampersand = text.find('&', start);
        if (ampersand == std::string_view::npos) {
            visit(text.substr(start));
            return;
        }
        visit(text.substr(start, ampersand - start));
        start = ampersand + 1;
    }
}

// How many of the pieces forEachPiece splits `text` into are not empty: one for each byte that
// is no "&" and begins `text` or follows an "&".
[[nodiscard]] std::size_t nonEmptyPieceCount(std::string_view text);

// Appends every piece of `text` split at "&" that is not empty; returns how many were empty
// (1 for ""), so that a text of separators costs no room.
std::size_t appendNonEmptyPieces(Pieces& pieces, std::string_view text);

// Sorts whole pieces by their bytes, which for UTF-8 is the order of character codes.
void sortPieces(Pieces& pieces);

// Sorts like sortPieces, where the pieces from `newPiecesBegin` on enter only when no other
// piece has their text, and then once: the old pieces all stay, repeats included. O(n log n)
// for n pieces, whatever they hold.
void sortPiecesAddingNewOnes(Pieces& pieces, std::size_t newPiecesBegin);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_NORMALIZE_PARAMETERS_H
