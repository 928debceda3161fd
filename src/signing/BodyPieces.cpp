#include "signing/BodyPieces.h"

#include <algorithm>
#include <cstring>

namespace tqoauth::detail {
namespace {

// Sorts `pieces` by `less`. When the body holds at least 16 bytes a piece, with a key of their
// first bytes beside them, which decides most comparisons at once; otherwise in place, so that
// a body of tiny pieces needs no room beyond its index.
template <typename Key, typename Less>
void sortPieces(std::string_view body, BodyPieces& pieces, Key key, Less less) {
    struct KeyedPiece {
        std::uint64_t prefix;
        BodyPiece piece;
    };
    if (body.size() / sizeof(KeyedPiece) < pieces.size()) {
        std::sort(pieces.begin(), pieces.end(), less);
        return;
    }
    std::vector<KeyedPiece> keyed;
    keyed.reserve(pieces.size());
    for (const BodyPiece piece : pieces) keyed.push_back({key(piece), piece});
    std::sort(keyed.begin(), keyed.end(), [&less](const KeyedPiece& a, const KeyedPiece& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return less(a.piece, b.piece);
    });
    for (std::size_t i = 0; i < pieces.size(); ++i) pieces[i] = keyed[i].piece;
}

}  // namespace

BodyPieces bodyPieces(std::string_view body) {
    // Counted first, so that the index takes exactly its size; the search for "&" runs many
    // bytes at a time.
    std::size_t count = 0;
    forEachPiece(body, [&count](std::string_view) { ++count; });
    BodyPieces pieces;
    pieces.reserve(count);
    forEachPiece(body, [&pieces, body](std::string_view piece) {
        pieces.push_back({static_cast<std::uint32_t>(piece.data() - body.data()),
                          static_cast<std::uint32_t>(piece.size())});
    });
    return pieces;
}

void sortBodyPieces(std::string_view body, BodyPieces& pieces) {
    sortPieces(
        body, pieces, [body](BodyPiece piece) { return prefixKey(pieceText(body, piece)); },
        [body](BodyPiece a, BodyPiece b) { return pieceText(body, a) < pieceText(body, b); });
}

DecodedPair canonicalPair(std::string_view piece) {
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) return {piece, {}, true, true};
    return {piece.substr(0, equals), piece.substr(equals + 1), true, true};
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
    sortPieces(
        body, pieces, [body](BodyPiece piece) { return canonicalPieceKey(pieceText(body, piece)); },
        [body](BodyPiece a, BodyPiece b) {
            return canonicalPieceBefore(pieceText(body, a), pieceText(body, b));
        });
}

}  // namespace tqoauth::detail
