// Where the protocol parameters are sent (RFC 5849 section 3.5): the "Authorization" header,
// or "name=value" pieces for the query or a form body.
#ifndef TQOAUTH_SRC_SIGNING_AUTHORIZATIONHEADERWRITER_H
#define TQOAUTH_SRC_SIGNING_AUTHORIZATIONHEADERWRITER_H

#include <string>
#include <string_view>

#include "signing/ProtocolParameters.h"

namespace tqoauth::detail {

// How the signature is handed over: as computed, or percent-encoded already.
enum class SignatureForm { Unencoded, Encoded };

// "OAuth " and the entries name="value" joined by ", ", in the order realm, nonce, signature
// method, timestamp, consumer key, token, signature, version, then the additional parameters.
// Every value is percent-encoded (RFC 5849 section 3.5.1), which keeps quotes, CR and LF out
// of the header; an encoded signature is inserted as given.
[[nodiscard]] std::string authorizationHeaderValue(const ProtocolValues& values,
                                                   std::string_view signature, SignatureForm form);

// The same parameters but the realm, in the same order, as "name=value" pieces joined with "&",
// every name and value percent-encoded (RFC 5849 sections 3.5.2 and 3.5.3).
[[nodiscard]] std::string protocolParametersAsPieces(const ProtocolValues& values,
                                                     std::string_view signature);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_AUTHORIZATIONHEADERWRITER_H
