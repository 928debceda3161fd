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

// The parameters a signature covers, as the request wrote them, before normalization.
struct CollectedParameters {
    // The form body that `bodyPieces` points into; empty when there is none.
    std::string_view body;
    // The form body's pieces, as offsets into `body`.
    // A received request's long query stands here instead when there is no form body.
    // A body too large for offsets has its pieces in `pieces` instead.
    BodyPieces bodyPieces;
    // Views into the request or the protocol parameters, in this order: the query, the additional
    // protocol parameters, the signer's own protocol parameters, then the new query pieces.
    // Each is encoded as a form piece is, except the signer's own.
    Pieces pieces;
    // How many pieces are empty: they are counted, not held.
    // The legacy normalization signs each empty piece; RFC 5849's signs none.
    // An empty new query piece adds one only when no other piece is empty.
    std::size_t emptyPieces = 0;
    // The signer's own parameters stand at [protocolBegin, protocolEnd).
    // Each is "name=value" with the value unencoded.
    std::size_t protocolBegin = 0;
    std::size_t protocolEnd = 0;
    // The query pieces from here on enter only because no piece before them holds them already.
    // It is the end of `pieces` when there are none.
    std::size_t newQueryBegin = 0;
    // What the signer's own parameters were taken from; null when unknown.
    const ProtocolParameters* protocol = nullptr;
};

// Collects what the signer signs from `request`'s body, `url`'s query (the request's URL without
// user information; none when null) and `protocol`, as `sources` says.
[[nodiscard]] CollectedParameters collectParameters(const ParameterSources& sources,
                                                    const URLRequest& request, const URL* url,
                                                    const ProtocolParameters& protocol);

// The protocol parameters of a received request, split into pairs and decoded.
// They come from wherever the client put them, without oauth_signature.
// In the legacy normalization they are written into `text` as the signer writes them.
// `text` must outlive what is collected.
// In RFC 5849's they are not collected: the pairs go to the normalization as they are.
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
