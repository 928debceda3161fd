#include "normalize/DecodedParameters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "primitives/ByteOrder.h"
#include "primitives/FormDecoding.h"
#include "primitives/PercentEncoding.h"
#include "primitives/PrefixKeySort.h"

namespace tqoauth::detail {
namespace {

// Decoded bytes that need no escaping are their own encoding, and hold no "%"; a flag already
// set says so of its text without a check.
void markUnescaped(DecodedPair& pair) {
    pair.nameIsEncoded = pair.nameIsEncoded || needsNoPercentEncoding(pair.name);
    pair.valueIsEncoded = pair.valueIsEncoded || needsNoPercentEncoding(pair.value);
    pair.holdsEscapes = !(pair.nameIsEncoded && pair.valueIsEncoded);
}

}  // namespace

bool pairSortsBefore(const DecodedPair& a, const DecodedPair& b) {
    const int names = compareEncodings(a.name, a.nameIsEncoded, b.name, b.nameIsEncoded);
    if (names != 0) return names < 0;
    return compareEncodings(a.value, a.valueIsEncoded, b.value, b.valueIsEncoded) < 0;
}

std::uint64_t encodedPrefixKey(const DecodedPair& pair) {
    char prefix[8] = {};
    std::size_t size = 0;
    const auto append = [&prefix, &size](std::string_view text, bool isEncoded) {
        if (isEncoded) {
            // Held in its encoding: its bytes are the encoding's.
            const std::size_t count = std::min(text.size(), sizeof prefix - size);
            if (count != 0) std::memcpy(prefix + size, text.data(), count);
            size += count;
            return;
        }
        for (std::size_t i = 0; i < text.size() && size < sizeof prefix; ++i) {
            const Escape escape = kPercentEncoding.escapes[static_cast<unsigned char>(text[i])];
            for (std::size_t j = 0; j < escape.length && size < sizeof prefix; ++j) {
                prefix[size++] = escape.text[j];
            }
        }
    };
    append(pair.name, pair.nameIsEncoded);
    if (size < sizeof prefix) {
        ++size;  // the zero byte between name and value
        append(pair.value, pair.valueIsEncoded);
    }
    return bigEndianWord(prefix);
}

DecodedParameters::DecodedParameters(DecodedPairs decodedPairs, std::size_t morePairs,
                                     std::size_t formBytes)
    : _pairs(std::move(decodedPairs)), _formBytes(formBytes), _expectedBytes(formBytes) {
    for (DecodedPair& pair : _pairs) markUnescaped(pair);
    _pairs.reserve(_pairs.size() + morePairs);
}

void DecodedParameters::addFormPiece(std::string_view piece) {
    if (piece.empty() || !isCanonicalPiece(piece)) {
        addNonCanonicalFormPiece(piece);
        return;
    }
    _expectedBytes -= std::min(_expectedBytes, piece.size() + 1);
    DecodedPair pair = splitAtEquals(piece);
    pair.nameIsEncoded = pair.valueIsEncoded = true;
    pair.holdsEscapes = piece.find('%') != std::string_view::npos;
    _pairs.push_back(pair);
}

void DecodedParameters::addNonCanonicalFormPiece(std::string_view piece) {
    // The pieces from this one on decode to at most their own size.
    const std::size_t bytesToCome = _expectedBytes;
    _expectedBytes -= std::min(_expectedBytes, piece.size() + 1);
    if (piece.empty()) return;
    DecodedPair pair = splitAtEquals(piece);
    pair.nameIsEncoded = isCanonicallyEncoded(pair.name);
    pair.valueIsEncoded = isCanonicallyEncoded(pair.value);
    // Held as written: in its encoding, or decoded already since it holds no escape.
    if ((pair.nameIsEncoded && pair.valueIsEncoded) || !holdsFormEscapes(piece)) {
        _pairs.push_back(pair);
        return;
    }
    const std::optional<std::string_view> name =
        pair.nameIsEncoded ? pair.name : _decoded.decode(pair.name, true, bytesToCome);
    const std::optional<std::string_view> value =
        !name ? std::nullopt
        : pair.valueIsEncoded
            ? pair.value
            : _decoded.decode(pair.value, true, bytesToCome - std::min(bytesToCome, name->size()));
    if (name && value) {
        pair.name = *name;
        pair.value = *value;
    } else {
        // Taken as written: the bytes of the piece are the parameter's.
        pair = splitAtEquals(piece);
        markUnescaped(pair);
    }
    _pairs.push_back(pair);
}

void DecodedParameters::addOwnProtocolPiece(std::string_view piece, bool valueIsEncoded) {
    DecodedPair pair = splitAtEquals(piece);
    pair.nameIsEncoded = true;
    pair.valueIsEncoded = valueIsEncoded || needsNoPercentEncoding(pair.value);
    pair.holdsEscapes = !pair.valueIsEncoded;
    _pairs.push_back(pair);
}

void DecodedParameters::sort() {
    // Keys beside the pairs take no more room than the form pieces hold, so that many tiny
    // pieces sort as they are.
    sortByPrefixKey(
        _pairs, [](const DecodedPair& pair) { return encodedPrefixKey(pair); }, pairSortsBefore,
        _formBytes);
}

}  // namespace tqoauth::detail
