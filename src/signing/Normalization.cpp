/*
 * Prepares the method, base URI and sorted parameters of one signature in the form its
 * normalization asks for. The RFC 5849 form splits and decodes the collected pieces and adds the
 * already decoded pairs; every other value sorts the pieces whole, as written.
 */
#include "signing/Normalization.h"

#include "signing/OptionalText.h"
#include "signing/Rfc5849.h"

namespace tqoauth::detail {

const DecodedPairs NormalizedRequest::kNoPairs;

NormalizedRequest::NormalizedRequest(TQParameterNormalization normalization,
                                     std::string_view method, const URL* url,
                                     CollectedParameters collected,
                                     const DecodedPairs& decodedPairs) {
    if (normalization != TQParameterNormalizationRFC5849) {
        _method = method;
        _baseURI = url ? baseURL(*url) : std::string_view();
        _sortedPieces = std::move(collected.pieces);
        // With no query pieces waiting on a duplicate check, a plain sort is enough, and it keeps
        // repeated pieces.
        if (collected.newQueryBegin == _sortedPieces.size()) {
            sortPieces(_sortedPieces);
        } else {
            sortPiecesAddingNewOnes(_sortedPieces, collected.newQueryBegin);
        }
        return;
    }
    _ownedMethod = rfc5849Method(method);
    _method = _ownedMethod;
    if (url) _baseURI = rfc5849BaseStringURI(*url, _ownedBaseURI);

    const Pieces& pieces = collected.pieces;
    std::size_t formBytes = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Counts what addFormPiece will subtract, its "&" included: "a=1" and "b=%20" give 4 + 6 =
        // 10. The signer's own pieces are never decoded, so they stay out.
        if (i < collected.protocolBegin || i >= collected.protocolEnd) {
            formBytes += pieces[i].size() + 1;
        }
    }
    DecodedParameters& decoded = _decoded.emplace(pieces.size() + decodedPairs.size(), formBytes);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Own values are raw text: read as a form piece, a key "a+b" would turn into "a b".
        if (i >= collected.protocolBegin && i < collected.protocolEnd) {
            decoded.addUnencodedPiece(pieces[i]);
        } else {
            decoded.addFormPiece(pieces[i]);
        }
    }
    for (const DecodedPair& pair : decodedPairs) decoded.addPair(pair);
    decoded.sort();
}

}  // namespace tqoauth::detail
