// The pieces of a form body held as two 32-bit numbers each, its offset and length in the body,
// so that a body of many short pieces costs eight bytes a piece to sign; and the sorted pieces
// of a signature as the merge of those with the few others, which stay views.
#ifndef TQOAUTH_SRC_SIGNING_BODYPIECES_H
#define TQOAUTH_SRC_SIGNING_BODYPIECES_H

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "signing/DecodedParameters.h"
#include "signing/Parameters.h"

namespace tqoauth::detail {

struct BodyPiece {
    std::uint32_t offset;
    std::uint32_t size;
};
using BodyPieces = std::vector<BodyPiece>;

// Whether a body is small enough for its pieces to be held as offsets.
[[nodiscard]] inline bool fitsBodyPieces(std::string_view body) {
    return body.size() < std::numeric_limits<std::uint32_t>::max();
}

// Every piece of `body` (which fitsBodyPieces) split at "&", empty ones included.
[[nodiscard]] BodyPieces bodyPieces(std::string_view body);

[[nodiscard]] inline std::string_view pieceText(std::string_view body, BodyPiece piece) {
    return body.substr(piece.offset, piece.size);
}

// Sorts the pieces by their bytes, as sortPieces does views.
void sortBodyPieces(std::string_view body, BodyPieces& pieces);

// A body piece whose name and value are both canonically encoded, as the pair it stands for.
[[nodiscard]] DecodedPair canonicalPair(std::string_view piece);

// Sorts pieces that are all canonical pairs (see canonicalPair) in the order of RFC 5849 pairs.
void sortCanonicalPairs(std::string_view body, BodyPieces& pieces);

// Visits two sorted lists in one order: each of the few `others` after the run of body pieces
// (read through `read`) that do not sort after it, found by binary search.
template <typename Other, typename Visit, typename Read, typename Less>
void mergeRuns(const std::vector<Other>& others, const BodyPieces& bodyPieces, Visit& visit,
               Read read, Less less) {
    auto next = bodyPieces.begin();
    for (const Other& other : others) {
        const auto runEnd = std::upper_bound(next, bodyPieces.end(), other,
                                             [&read, &less](const Other& value, BodyPiece piece) {
                                                 return less(value, read(piece));
                                             });
        for (; next != runEnd; ++next) visit(read(*next));
        visit(other);
    }
    for (; next != bodyPieces.end(); ++next) visit(read(*next));
}

// The sorted pieces of a signature: views and body pieces, each list sorted, visited in one order.
struct MergedPieces {
    const Pieces& others;
    std::string_view body;
    const BodyPieces& bodyPieces;

    [[nodiscard]] std::size_t size() const { return others.size() + bodyPieces.size(); }
    // The others are few: each finds by binary search the run of body pieces before it.
    template <typename Visit>
    void forEach(Visit visit) const {
        mergeRuns(
            others, bodyPieces, visit, [this](BodyPiece piece) { return pieceText(body, piece); },
            [](std::string_view a, std::string_view b) { return a < b; });
    }
};

// The sorted pairs of an RFC 5849 signature: decoded pairs and canonical body pieces, each list
// sorted, visited in one order.
struct MergedPairs {
    const DecodedPairs& others;
    std::string_view body;
    const BodyPieces& bodyPieces;

    [[nodiscard]] std::size_t size() const { return others.size() + bodyPieces.size(); }
    template <typename Visit>
    void forEach(Visit visit) const {
        mergeRuns(
            others, bodyPieces, visit,
            [this](BodyPiece piece) { return canonicalPair(pieceText(body, piece)); },
            pairSortsBefore);
    }
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_BODYPIECES_H
