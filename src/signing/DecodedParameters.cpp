/*
 * Gathers form pieces, unencoded pieces and ready pairs into one list of name and value views,
 * each flagged when its bytes already are their own percent-encoding. Sorting and joining read
 * those flags, so both follow the encodings without a stored encoded copy. Adding only appends, so
 * sort has to run after the last piece or pair is in.
 */
#include "signing/DecodedParameters.h"

#include <algorithm>

#include "primitives/FormDecoding.h"
#include "primitives/PercentEncoding.h"

namespace tqoauth::detail {
namespace {

DecodedPair splitAtEquals(std::string_view piece) {
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) return {piece, {}};
    return {piece.substr(0, equals), piece.substr(equals + 1)};
}

// Decoded bytes that need no escaping are their own encoding.
DecodedPair markingUnescaped(DecodedPair pair) {
    pair.nameIsEncoded = needsNoPercentEncoding(pair.name);
    pair.valueIsEncoded = needsNoPercentEncoding(pair.value);
    return pair;
}

// Order is that of the encodings, not of the decoded bytes: ":" is written "%3A" and so sorts
// before "0", though its own byte is the larger.
bool sortsBefore(const DecodedPair& a, const DecodedPair& b) {
    const int names = compareEncodings(a.name, a.nameIsEncoded, b.name, b.nameIsEncoded);
    if (names != 0) return names < 0;
    return compareEncodings(a.value, a.valueIsEncoded, b.value, b.valueIsEncoded) < 0;
}

}  // namespace

DecodedParameters::DecodedParameters(std::size_t expectedPairs, std::size_t formBytes)
    : _expectedBytes(formBytes) {
    _pairs.reserve(expectedPairs);
}

void DecodedParameters::addFormPiece(std::string_view piece) {
    // The pieces from this one on decode to at most their own size.
    const std::size_t bytesToCome = _expectedBytes;
    // The extra one is the piece's "&": with 8 bytes expected, "a=%41" takes 6 and leaves 2. The
    // minimum keeps the unsigned count from wrapping below zero.
    _expectedBytes -= std::min(_expectedBytes, piece.size() + 1);
    if (piece.empty()) return;
    DecodedPair pair = splitAtEquals(piece);
    pair.nameIsEncoded = isCanonicallyEncoded(pair.name);
    pair.valueIsEncoded = isCanonicallyEncoded(pair.value);
    if ((pair.nameIsEncoded && pair.valueIsEncoded) || !holdsFormEscapes(piece)) {
        // Held as written: in its encoding, or decoded already since it holds no escape.
        _pairs.push_back(pair);
        return;
    }
    // A half that is canonical stays encoded with its flag set; just the other half is decoded,
    // and its flag stays false so that it is escaped again on output.
    const std::optional<std::string_view> name =
        pair.nameIsEncoded ? pair.name : _decoded.decode(pair.name, true, bytesToCome);
    const std::optional<std::string_view> value =
        !name ? std::nullopt
        : pair.valueIsEncoded
            ? pair.value
            : _decoded.decode(pair.value, true, bytesToCome - std::min(bytesToCome, name->size()));
    // One failed half sends the whole piece to the fallback, with both flags worked out again:
    // "a%zz=%41" keeps "%41" as literal text, which is later written "%2541".
    if (name && value) {
        pair.name = *name;
        pair.value = *value;
        _pairs.push_back(pair);
        return;
    }
    // Taken as written: the bytes of the piece are the parameter's.
    _pairs.push_back(markingUnescaped(splitAtEquals(piece)));
}

void DecodedParameters::addUnencodedPiece(std::string_view piece) {
    _pairs.push_back(markingUnescaped(splitAtEquals(piece)));
}

void DecodedParameters::addPair(const DecodedPair& pair) {
    // Flags the given pair carries are dropped and derived again from its bytes.
    _pairs.push_back(markingUnescaped({pair.name, pair.value}));
}

void DecodedParameters::sort() { std::sort(_pairs.begin(), _pairs.end(), sortsBefore); }

std::string joinedEncodedPairs(const DecodedPairs& pairs) {
    std::string joined;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i != 0) joined += '&';
        const DecodedPair& pair = pairs[i];
        if (pair.nameIsEncoded) {
            joined += pair.name;
        } else {
            appendPercentEncoded(joined, pair.name);
        }
        // Written for an empty value too, so "a" becomes "a=".
        joined += '=';
        if (pair.valueIsEncoded) {
            joined += pair.value;
        } else {
            appendPercentEncoded(joined, pair.value);
        }
    }
    return joined;
}

}  // namespace tqoauth::detail
