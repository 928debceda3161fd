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

bool sortsBefore(const DecodedPair& a, const DecodedPair& b) {
    if (a.name != b.name) return sortsBeforeOnceEncoded(a.name, b.name);
    return sortsBeforeOnceEncoded(a.value, b.value);
}

}  // namespace

DecodedParameters::DecodedParameters(std::size_t expectedPairs, std::size_t formBytes)
    : _expectedBytes(formBytes) {
    _pairs.reserve(expectedPairs);
}

void DecodedParameters::addFormPiece(std::string_view piece) {
    // The pieces from this one on decode to at most their own size.
    const std::size_t bytesToCome = _expectedBytes;
    _expectedBytes -= std::min(_expectedBytes, piece.size() + 1);
    if (piece.empty()) return;
    const DecodedPair written = splitAtEquals(piece);
    if (!holdsFormEscapes(piece)) {
        _pairs.push_back(written);
        return;
    }
    const std::optional<std::string_view> name = _decoded.decode(written.name, true, bytesToCome);
    const std::optional<std::string_view> value =
        name ? _decoded.decode(written.value, true, bytesToCome - std::min(bytesToCome, name->size()))
             : std::nullopt;
    _pairs.push_back(value ? DecodedPair{*name, *value} : written);
}

void DecodedParameters::addUnencodedPiece(std::string_view piece) {
    _pairs.push_back(splitAtEquals(piece));
}

void DecodedParameters::addPair(std::string_view name, std::string_view value) {
    _pairs.push_back({name, value});
}

void DecodedParameters::sort() { std::sort(_pairs.begin(), _pairs.end(), sortsBefore); }

std::string joinedEncodedPairs(const DecodedPairs& pairs) {
    std::string joined;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i != 0) joined += '&';
        appendPercentEncoded(joined, pairs[i].name);
        joined += '=';
        appendPercentEncoded(joined, pairs[i].value);
    }
    return joined;
}

}  // namespace tqoauth::detail
