// Sending the protocol parameters where the signer's placement says (RFC 5849 section 3.5).
#ifndef TQOAUTH_SRC_SIGNING_PLACEMENT_H
#define TQOAUTH_SRC_SIGNING_PLACEMENT_H

#include <tqoauth/TQURLRequestSigner.h>
#include <tqoauth/URLRequest.h>

#include <optional>
#include <string>
#include <string_view>

#include "request/RequestKind.h"
#include "signing/ProtocolParameters.h"

namespace tqoauth::detail {

// Why `placement` cannot take the parameters of `request`, of `kind`; std::nullopt when it can. The
// query needs a URL; a form body needs a form content type and no multipart; other values are no
// placement.
[[nodiscard]] std::optional<std::string> placementProblem(TQParameterPlacement placement,
                                                          const URLRequest& request,
                                                          RequestKind kind);

// Sends the parameters and `signature` (unencoded) as `placement` says, which must be one
// placementProblem accepts: the header replaces any "Authorization" field; the query and the
// body take encoded pieces and leave the header fields as they are.
void placeParameters(TQParameterPlacement placement, URLRequest& request,
                     const ProtocolValues& values, std::string_view signature);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_PLACEMENT_H
