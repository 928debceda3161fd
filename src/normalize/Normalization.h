// Normalization: the step where the two parameter normalizations differ. It turns the collected
// pieces, the method and the URL into what the signature base string is made of, and chooses
// the signing key.
#ifndef TQOAUTH_SRC_NORMALIZE_NORMALIZATION_H
#define TQOAUTH_SRC_NORMALIZE_NORMALIZATION_H

#include <tqoauth/TQCredential.h>
#include <tqoauth/TQURLRequestSigner.h>
#include <tqoauth/URLRequest.h>

#include <optional>
#include <string>
#include <string_view>

#include "normalize/BaseString.h"
#include "normalize/CollectParameters.h"
#include "normalize/DecodedParameters.h"
#include "normalize/Parameters.h"

namespace tqoauth::detail {

// The parts of the base string for one request.
// Legacy: the method and the URL as written, without query and fragment.
// Legacy: the pieces as written, sorted by their bytes.
// RFC 5849 (sections 3.4.1.1 to 3.4.1.3): the method in upper case and the normalized base URI.
// RFC 5849: every name and value decoded, sorted by encoded name, then by encoded value.
// RFC 5849: the encodings are written only when the base string is.
// The views point into the request, the URL and this object, so the object must not move.
class NormalizedRequest {
public:
    NormalizedRequest(TQParameterNormalization normalization, std::string_view method,
                      const URL* url, CollectedParameters collected,
                      DecodedPairs decodedPairs = {});
    NormalizedRequest(const NormalizedRequest&) = delete;
    NormalizedRequest& operator=(const NormalizedRequest&) = delete;

    [[nodiscard]] BaseStringParts parts() const {
        return {_method,
                _baseURI,
                {_sortedPieces, _body, _bodyPieces, _emptyPieces},
                {_decoded ? _decoded->pairs() : kNoPairs, _body, _canonicalBodyPairs}};
    }
    // The sorted parameters joined with "&", as they enter the base string before encoding.
    [[nodiscard]] std::string normalizedParameters() const;

private:
    static const DecodedPairs kNoPairs;
    std::string_view _method;
    std::string_view _baseURI;
    std::string_view _body;
    BodyPieces _bodyPieces;          // legacy
    std::size_t _emptyPieces = 0;    // legacy
    BodyPieces _canonicalBodyPairs;  // RFC 5849
    Pieces _sortedPieces;
    std::optional<DecodedParameters> _decoded;
    std::string _ownedMethod;
    std::string _ownedBaseURI;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_NORMALIZE_NORMALIZATION_H
