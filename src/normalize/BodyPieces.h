// The pieces of a form body held as two 32-bit numbers each, its offset and length in the body,
// so that a body of many short pieces costs eight bytes a piece to sign; and the sorted pieces
// of a signature as the merge of those with the few others, which stay views.
#ifndef TQOAUTH_SRC_NORMALIZE_BODYPIECES_H
#define TQOAUTH_SRC_NORMALIZE_BODYPIECES_H

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>
#include <vector>

#include "normalize/DecodedParameters.h"
#include "normalize/Parameters.h"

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

// Appends every piece of `body` (which fitsBodyPieces) split at "&" that is not empty, with room
// for those alone; returns how many were empty (1 for "").
std::size_t appendNonEmptyBodyPieces(BodyPieces& pieces, std::string_view body);

[[nodiscard]] inline std::string_view pieceText(std::string_view body, BodyPiece piece) {
    return body.substr(piece.offset, piece.size);
}

// Sorts the pieces by their bytes, as sortPieces does views.
void sortBodyPieces(std::string_view body, BodyPieces& pieces);

// Removes from `pieces`, sorted as sortPieces leaves them, those that `bodyPieces`, sorted by
// sortBodyPieces, hold. Each piece is looked for from where the one before it was, in steps that
// double, so that a few pieces cost a few binary searches and as many as the body's one pass.
void erasePiecesInBody(Pieces& pieces, std::string_view body, const BodyPieces& bodyPieces);

// A body piece whose name and value are both canonically encoded, as the pair it stands for.
[[nodiscard]] DecodedPair canonicalPair(std::string_view piece);

// Sorts pieces that are all canonical pairs (see canonicalPair) in the order of RFC 5849 pairs.
void sortCanonicalPairs(std::string_view body, BodyPieces& pieces);

// A signature's sorted parameters, kept as two sorted lists and visited as one.
// `others` are the few views, or RFC 5849's decoded pairs; the body pieces are the many.
// In RFC 5849 mode each body piece is read as the canonical pair it stands for.
// Each other is visited after the body pieces that do not sort after it (a binary search).
// Empty pieces sort first and are all alike: they are counted, and visited first as empty others.
template <typename Other>
struct MergedParameters {
    const std::vector<Other>& others;
    std::string_view body;
    const BodyPieces& bodyPieces;
    std::size_t emptyPieces = 0;

    [[nodiscard]] std::size_t size() const {
        return emptyPieces + others.size() + bodyPieces.size();
    }

    // Visits each in order; `visitBodyPiece` gets the body pieces as their texts.
    template <typename VisitOther, typename VisitBodyPiece>
    void forEach(VisitOther visitOther, VisitBodyPiece visitBodyPiece) const {
        const auto read = [this](BodyPiece piece) {
            if constexpr (std::is_same_v<Other, DecodedPair>) {
                return canonicalPair(pieceText(body, piece));
            } else {
                return pieceText(body, piece);
            }
        };
        const auto less = [](const Other& a, const Other& b) {
            if constexpr (std::is_same_v<Other, DecodedPair>) {
                return pairSortsBefore(a, b);
            } else {
                return a < b;
            }
        };
        if constexpr (std::is_same_v<Other, std::string_view>) {
            for (std::size_t i = 0; i < emptyPieces; ++i) visitOther(std::string_view());
        }
        auto next = bodyPieces.begin();
        for (const Other& other : others) {
            const auto runEnd = std::upper_bound(
                next, bodyPieces.end(), other,
                [&](const Other& value, BodyPiece piece) { return less(value, read(piece)); });
            for (; next != runEnd; ++next) visitBodyPiece(pieceText(body, *next));
            visitOther(other);
        }
        for (; next != bodyPieces.end(); ++next) visitBodyPiece(pieceText(body, *next));
    }

    // Visits each in order as an Other: body pieces as pieces or, in RFC 5849 mode, as the
    // canonical pairs they stand for.
    template <typename Visit>
    void forEach(Visit visit) const {
        forEach(visit, [&visit](std::string_view piece) {
            if constexpr (std::is_same_v<Other, DecodedPair>) {
                visit(canonicalPair(piece));
            } else {
                visit(piece);
            }
        });
    }
};

// Default normalization: views and body pieces, sorted by their bytes.
using MergedPieces = MergedParameters<std::string_view>;
// RFC 5849: decoded pairs and canonical body pairs, sorted as pairSortsBefore does.
using MergedPairs = MergedParameters<DecodedPair>;

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_NORMALIZE_BODYPIECES_H
