#include "signing/Parameters.h"

#include <algorithm>
#include <cstdint>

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

std::uint64_t prefixKey(std::string_view piece) {
    std::uint64_t key = 0;
    const std::size_t count = std::min<std::size_t>(piece.size(), 8);
    for (std::size_t i = 0; i < count; ++i) {
        key |= std::uint64_t{static_cast<unsigned char>(piece[i])} << (56 - 8 * i);
    }
    return key;
}

}  // namespace

void appendPieces(Pieces& pieces, std::string_view text) {
    forEachPiece(text, [&pieces](std::string_view piece) { pieces.push_back(piece); });
}

void appendNewPieces(Pieces& pieces, std::string_view text) {
    Pieces candidates;
    appendPieces(candidates, text);
    // The candidates sorted with their positions; the list is searched in them, so a large
    // form body costs one binary search per piece and no hashing an attacker could collide.
    struct Candidate {
        KeyedPiece keyed;
        std::size_t position;
    };
    const auto less = [](const KeyedPiece& a, const KeyedPiece& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return a.piece < b.piece;
    };
    std::vector<Candidate> sorted;
    sorted.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        sorted.push_back({{prefixKey(candidates[i]), candidates[i]}, i});
    }
    std::sort(sorted.begin(), sorted.end(), [&less](const Candidate& a, const Candidate& b) {
        if (less(a.keyed, b.keyed)) return true;
        if (less(b.keyed, a.keyed)) return false;
        return a.position < b.position;
    });
    // Of equal candidates only the first enters, and none that the list already holds.
    std::vector<bool> enters(candidates.size(), false);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i == 0 || sorted[i].keyed.piece != sorted[i - 1].keyed.piece) {
            enters[sorted[i].position] = true;
        }
    }
    for (const std::string_view piece : pieces) {
        const KeyedPiece keyed{prefixKey(piece), piece};
        const auto found = std::lower_bound(sorted.begin(), sorted.end(), keyed,
                                            [&less](const Candidate& entry, const KeyedPiece& key) {
                                                return less(entry.keyed, key);
                                            });
        if (found != sorted.end() && found->keyed.piece == piece) enters[found->position] = false;
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (enters[i]) pieces.push_back(candidates[i]);
    }
}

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
    for (const std::string_view piece : pieces) size = checkedSum(size, piece.size());
    std::string joined;
    joined.reserve(size);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i != 0) joined += '&';
        joined += pieces[i];
    }
    return joined;
}

}  // namespace tqoauth::detail
