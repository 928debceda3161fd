// Finding the protocol parameters of a received request: in the Authorization header, the query
// or a form body, one of them (RFC 5849 section 3.5).
#ifndef TQOAUTH_SRC_VERIFY_PROTOCOLPLACES_H
#define TQOAUTH_SRC_VERIFY_PROTOCOLPLACES_H

#include <tqoauth/URLRequest.h>

#include "request/RequestKind.h"
#include "verify/AuthorizationHeaderParser.h"

namespace tqoauth::detail {

// The places a request may hold its protocol parameters in, each read into pairs of its own.
struct ProtocolPlaces {
    ProtocolPairs header;
    ProtocolPairs query;
    ProtocolPairs body;
    // Whether the request has an Authorization header of the OAuth scheme, and whether that
    // header breaks its syntax.
    bool headerIsOAuth = false;
    bool headerIsMalformed = false;
};

// Reads the Authorization header (when its scheme is OAuth), the query's protocol parameters and,
// when `kind` is a form and not multipart, the body's into `places`. Returns the pairs of the one
// place that holds protocol parameters, the body's (empty) when none does; null when the header
// breaks its syntax or more than one place holds them.
[[nodiscard]] ProtocolPairs* findProtocolParameters(const URLRequest& request, RequestKind kind,
                                                    ProtocolPlaces& places);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_PROTOCOLPLACES_H
