#include "signing/Parameters.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace tqoauth::detail {
namespace {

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

}  // namespace

void appendPieces(Pieces& pieces, std::string_view text) {
    forEachPiece(text, [&pieces](std::string_view piece) { pieces.push_back(piece); });
}

void appendNewPieces(Pieces& pieces, std::string_view text) {
    Pieces candidates;
    appendPieces(candidates, text);
    // Only the candidates are hashed, so a large form body costs one lookup per piece.
    const std::unordered_set<std::string_view> candidateSet(candidates.begin(), candidates.end());
    std::unordered_set<std::string_view> present;
    for (const std::string_view piece : pieces) {
        if (candidateSet.count(piece) != 0) present.insert(piece);
    }
    for (const std::string_view candidate : candidates) {
        if (present.insert(candidate).second) pieces.push_back(candidate);
    }
}

namespace {

// A piece with its first eight bytes as a big-endian number (zero-padded), so that most
// comparisons are one integer comparison instead of a call to memcmp. Keys that differ order
// the pieces exactly as their bytes do; equal keys fall back to comparing the whole pieces.
struct KeyedPiece {
    std::uint64_t prefix;
    std::string_view piece;
};

std::uint64_t prefixKey(std::string_view piece) {
    std::uint64_t key = 0;
    const std::size_t count = std::min<std::size_t>(piece.size(), 8);
    for (std::size_t i = 0; i < count; ++i) {
        key |= std::uint64_t{static_cast<unsigned char>(piece[i])} << (56 - 8 * i);
    }
    return key;
}

}  // namespace

void sortPieces(Pieces& pieces) {
    // A few pieces sort faster as they are than with keys built for them.
    constexpr std::size_t kFewPieces = 32;
    if (pieces.size() <= kFewPieces) {
        std::sort(pieces.begin(), pieces.end());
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

std::string joinedPieces(const Pieces& pieces) {
    std::size_t size = pieces.empty() ? 0 : pieces.size() - 1;
    for (const std::string_view piece : pieces) size += piece.size();
    std::string joined;
    joined.reserve(size);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i != 0) joined += '&';
        joined += pieces[i];
    }
    return joined;
}

}  // namespace tqoauth::detail
