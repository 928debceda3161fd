// The value of the "Authorization" header.
#ifndef TQOAUTH_SRC_SIGNING_AUTHORIZATIONHEADER_H
#define TQOAUTH_SRC_SIGNING_AUTHORIZATIONHEADER_H

#include <optional>
#include <string>
#include <string_view>

namespace tqoauth::detail {

struct AuthorizationValues {
    std::string_view nonce;
    std::string_view signatureMethodName;
    std::string_view timestamp;
    std::string_view consumerKey;
    std::optional<std::string_view> token;  // no entry when absent
    std::string_view encodedSignature;      // inserted as given
};

// "OAuth " and the entries name="value" joined by ", ", in the order nonce, signature method,
// timestamp, consumer key, token, signature, version. Every value but the signature is
// percent-encoded (RFC 5849 section 3.5.1), which keeps quotes, CR and LF out of the header.
[[nodiscard]] std::string authorizationHeaderValue(const AuthorizationValues& values);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_AUTHORIZATIONHEADER_H
