// Collecting the pieces that enter a signature from the sources a request has: one rule for the
// signer, which collects before it adds its protocol parameters, and for the verifier, which
// collects from the request as it came, so that a signature verifies when both collect alike.
#ifndef TQOAUTH_SRC_NORMALIZE_COLLECTPARAMETERS_H
#define TQOAUTH_SRC_NORMALIZE_COLLECTPARAMETERS_H

#include <tqoauth/TQURLRequestSigner.h>
#include <tqoauth/URLRequest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "normalize/BodyPieces.h"
#include "normalize/DecodedParameters.h"
#include "normalize/ParameterSources.h"
#include "normalize/Parameters.h"
#include "signing/ProtocolParameters.h"

namespace tqoauth::detail {

// The pieces as written. A form body's stand in `bodyPieces` as offsets into `body` (a body too
// large for that has its pieces among the others); a received request's long query stands there
// when no form body takes the place. The others, views into the request or the
// protocol parameters: query, the additional protocol parameters (encoded), the signer's own
// protocol parameters, then the query pieces that enter only when nothing before holds them
// already (from newQueryBegin on, which is the end when there are none). The signer's own
// parameters, "name=value" with the value unencoded, stand at [protocolBegin, protocolEnd);
// every other piece is encoded as a form piece. `protocol` is what the signer's own parameters
// were taken from (unknown when null). Empty pieces are only counted, in `emptyPieces`: the
// legacy normalization signs each, RFC 5849's none; one of the query pieces from newQueryBegin
// is counted there when no other piece is empty.
struct CollectedParameters {
    std::string_view body;
    BodyPieces bodyPieces;
    Pieces pieces;
    std::size_t emptyPieces = 0;
    std::size_t protocolBegin = 0;
    std::size_t protocolEnd = 0;
    std::size_t newQueryBegin = 0;
    const ProtocolParameters* protocol = nullptr;
};

// Collects what the signer signs from `request`'s body, `url`'s query (the request's URL without
// user information; none when null) and `protocol`, as `sources` says.
[[nodiscard]] CollectedParameters collectParameters(const ParameterSources& sources,
                                                    const URLRequest& request, const URL* url,
                                                    const ProtocolParameters& protocol);

// The protocol parameters of a received request, already split into pairs, decoded, without
// oauth_signature, from wherever the client put them (the query and the form body hold them too
// when they came there). In the legacy normalization they are collected as the signer writes
// them, into `text`, which must outlive what is collected: its own parameters "name=value" as
// they are, the others encoded. In RFC 5849's none is collected: the pairs enter as they are,
// handed to the normalization beside what is collected.
struct ReceivedProtocolParameters {
    const DecodedPairs& pairs;
    TQParameterNormalization normalization;
    std::string& text;
};

// Collects what the client of a received `request` signed, by the rule above: the pieces of the
// query and the form body that name protocol parameters are left out, since those enter from
// `protocol`.
[[nodiscard]] CollectedParameters collectParameters(const ParameterSources& sources,
                                                    const URLRequest& request, const URL* url,
                                                    const ReceivedProtocolParameters& protocol);

// Whether a form piece's name, decoded, begins with "oauth_"; false for the empty piece.
[[nodiscard]] bool namesProtocolParameter(std::string_view piece);

// Whether a decoded name begins with "oauth_".
[[nodiscard]] inline bool isProtocolName(std::string_view name) {
    return name.rfind("oauth_", 0) == 0;
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_NORMALIZE_COLLECTPARAMETERS_H
