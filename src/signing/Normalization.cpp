#include "signing/Normalization.h"

#include "signing/OptionalText.h"
#include "signing/Rfc5849.h"

namespace tqoauth::detail {

NormalizedRequest::NormalizedRequest(TQParameterNormalization normalization,
                                     std::string_view method, const URL* url,
                                     CollectedParameters collected) {
    if (normalization != TQParameterNormalizationRFC5849) {
        _method = method;
        _baseURI = url ? baseURL(*url) : std::string_view();
        _sortedPieces = std::move(collected.pieces);
        if (collected.newQueryBegin == _sortedPieces.size()) {
            sortPieces(_sortedPieces);
        } else {
            sortPiecesAddingNewOnes(_sortedPieces, collected.newQueryBegin);
        }
        return;
    }
    _ownedMethod = rfc5849Method(method);
    _method = _ownedMethod;
    if (url) _ownedBaseURI = rfc5849BaseStringURI(*url);
    _baseURI = _ownedBaseURI;

    std::vector<EncodedPair> pairs;
    pairs.reserve(collected.pieces.size());
    for (std::size_t i = 0; i < collected.pieces.size(); ++i) {
        const bool isProtocol = i >= collected.protocolBegin && i < collected.protocolEnd;
        if (isProtocol) {
            appendRfc5849ProtocolPair(pairs, collected.pieces[i]);
        } else {
            appendRfc5849FormPair(pairs, collected.pieces[i]);
        }
    }
    // Encoded names and values hold no "&", so the joined text splits back into its pairs.
    _ownedParameters = rfc5849NormalizedParameters(pairs);
    _sortedPieces.reserve(pairs.size());
    if (!pairs.empty()) appendPieces(_sortedPieces, _ownedParameters);
}

Text signingKey(TQParameterNormalization normalization, const TQCredential& credential) {
    if (normalization == TQParameterNormalizationRFC5849) return rfc5849SigningKey(credential);
    return credential.signingKey();
}

}  // namespace tqoauth::detail
