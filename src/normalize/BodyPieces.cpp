#include "normalize/BodyPieces.h"

#include <algorithm>
#include <cstring>

#include "normalize/Parameters.h"
#include "primitives/ByteScan.h"
#include "primitives/PrefixKeySort.h"

namespace tqoauth::detail {
std::size_t appendNonEmptyBodyPieces(BodyPieces& pieces, std::string_view body) {
    // Counted first, so that the index takes exactly its size.
    pieces.reserve(pieces.size() + nonEmptyPieceCount(body));
    std::size_t empty = 0;
    std::uint32_t start = 0;
    const auto endPiece = [&pieces, &empty, &start](std::uint32_t end) {
        if (end == start) {
            ++empty;
        } else {
            pieces.push_back({start, end - start});
        }
    };
    forEachByte(body, '&', [&endPiece, &start](std::size_t ampersand) {
        const auto end = static_cast<std::uint32_t>(ampersand);
        endPiece(end);
        start = end + 1;
    });
    endPiece(static_cast<std::uint32_t>(body.size()));
    return empty;
}

void sortBodyPieces(std::string_view body, BodyPieces& pieces) {
    // Keys beside the pieces take no more room than the body holds, so that a body of tiny
    // pieces needs none beyond its index.
    sortByPrefixKey(
        pieces, [body](BodyPiece piece) { return prefixKey(pieceText(body, piece)); },
        [body](BodyPiece a, BodyPiece b) { return pieceText(body, a) < pieceText(body, b); },
        body.size());
}

void erasePiecesInBody(Pieces& pieces, std::string_view body, const BodyPieces& bodyPieces) {
    const auto before = [body](BodyPiece bodyPiece, std::string_view text) {
        return pieceText(body, bodyPiece) < text;
    };
    auto from = bodyPieces.begin();
    const auto inBody = [&](std::string_view piece) {
        // [from, end) holds every body piece not before `piece`: the first one not before it
        // lies within a run that doubles until it ends past it.
        auto end = from;
        for (std::size_t step = 1; end != bodyPieces.end() && before(*end, piece); step *= 2) {
            from = end + 1;
            end = static_cast<std::size_t>(bodyPieces.end() - from) > step
                      ? from + static_cast<std::ptrdiff_t>(step)
                      : bodyPieces.end();
        }
        from = std::lower_bound(from, end, piece, before);
        return from != bodyPieces.end() && pieceText(body, *from) == piece;
    };
    // In order, since each search starts where the one before it ended.
    std::size_t kept = 0;
    for (const std::string_view piece : pieces) {
        if (!inBody(piece)) pieces[kept++] = piece;
    }
    pieces.resize(kept);
}

DecodedPair canonicalPair(std::string_view piece) {
    DecodedPair pair = splitAtEquals(piece);
    pair.nameIsEncoded = true;
    pair.valueIsEncoded = true;
    return pair;
}

namespace {

// A canonical piece's bytes in the order of its pair: its one "=" first of all bytes, so that
// name and then value decide, and every other byte by its value.
unsigned pairByteRank(char c) { return c == '=' ? 0u : static_cast<unsigned char>(c) + 1u; }

// Whether canonical piece `a` sorts before `b` as their pairs do: the first differing byte
// decides, found eight bytes a step.
bool canonicalPieceBefore(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i + 8 <= common && std::memcmp(a.data() + i, b.data() + i, 8) == 0) i += 8;
    while (i < common && a[i] == b[i]) ++i;
    if (i == common) return a.size() < b.size();
    return pairByteRank(a[i]) < pairByteRank(b[i]);
}

// The first eight bytes of a canonical piece's pair as encodedPrefixKey reads them: its "=" as
// the zero byte between name and value.
std::uint64_t canonicalPieceKey(std::string_view piece) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const unsigned byte =
            i < piece.size() && piece[i] != '=' ? static_cast<unsigned char>(piece[i]) : 0u;
        key = (key << 8) | byte;
    }
    return key;
}

}  // namespace

void sortCanonicalPairs(std::string_view body, BodyPieces& pieces) {
    // As sortBodyPieces, in the room of the body.
    sortByPrefixKey(
        pieces, [body](BodyPiece piece) { return canonicalPieceKey(pieceText(body, piece)); },
        [body](BodyPiece a, BodyPiece b) {
            return canonicalPieceBefore(pieceText(body, a), pieceText(body, b));
        },
        body.size());
}

}  // namespace tqoauth::detail
