// Collecting the pieces that enter a signature from the sources a request has.
#ifndef TQOAUTH_SRC_SIGNING_COLLECTPARAMETERS_H
#define TQOAUTH_SRC_SIGNING_COLLECTPARAMETERS_H

#include <tqoauth/URLRequest.h>

#include <cstddef>

#include "signing/BodyPieces.h"
#include "signing/ParameterSources.h"
#include "signing/Parameters.h"
#include "signing/ProtocolValues.h"

namespace tqoauth::detail {

// The pieces as written. A form body's stand in `bodyPieces` as offsets into `body` (a body too
// large for that has its pieces among the others); the verifier puts a long query's there when
// no form body takes the place. The others, views into the request or the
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

// Collects from `request`'s body, `url`'s query (the request's URL without user information;
// none when null) and `protocol`, as `sources` says.
[[nodiscard]] CollectedParameters collectParameters(const ParameterSources& sources,
                                                    const URLRequest& request, const URL* url,
                                                    const ProtocolParameters& protocol);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_COLLECTPARAMETERS_H
