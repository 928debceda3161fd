// The value of the "Authorization" header.
#ifndef TQOAUTH_SRC_SIGNING_AUTHORIZATIONHEADER_H
#define TQOAUTH_SRC_SIGNING_AUTHORIZATIONHEADER_H

#include <string>
#include <string_view>

#include "signing/ProtocolValues.h"

namespace tqoauth::detail {

// "OAuth " and the entries name="value" joined by ", ", in the order realm, nonce, signature
// method, timestamp, consumer key, token, signature, version. Every value but the signature is
// percent-encoded (RFC 5849 section 3.5.1), which keeps quotes, CR and LF out of the header;
// the signature is encoded too, or inserted as given when the caller encoded it already.
enum class SignatureForm { Unencoded, Encoded };
[[nodiscard]] std::string authorizationHeaderValue(const ProtocolValues& values,
                                                   std::string_view signature, SignatureForm form);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_AUTHORIZATIONHEADER_H
