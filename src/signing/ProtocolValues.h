// The values the protocol parameters and the header are made of, read once per call.
#ifndef TQOAUTH_SRC_SIGNING_PROTOCOLVALUES_H
#define TQOAUTH_SRC_SIGNING_PROTOCOLVALUES_H

#include <tqoauth/TQCredential.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "signing/OptionalText.h"
#include "signing/SignatureMethods.h"

namespace tqoauth::detail {

// Absent values are the empty text, except the token, whose entry is left out when absent.
struct ProtocolValues {
    std::string_view consumerKey;
    std::string_view signatureMethodName;
    std::string_view timestamp;
    std::string_view nonce;
    std::optional<std::string_view> token;
    std::optional<std::string_view> realm;  // an entry of the header only, never signed
};

// The values for `credential` and `signatureMethod`; the views live as long as the credential
// and the given texts.
inline ProtocolValues protocolValues(const TQCredential& credential, std::int32_t signatureMethod,
                                     std::string_view nonce, std::string_view timestamp,
                                     const Text& realm) {
    ProtocolValues values;
    values.consumerKey = viewOrEmpty(credential.consumerKey());
    values.signatureMethodName = signatureMethodName(signatureMethod).value_or("");
    values.timestamp = timestamp;
    values.nonce = nonce;
    if (credential.oauthToken()) values.token = *credential.oauthToken();
    if (realm) values.realm = *realm;
    return values;
}

// The protocol parameters "name=value" (values unencoded) in their fixed order:
// oauth_consumer_key, oauth_signature_method, oauth_timestamp, oauth_nonce, oauth_version and,
// with a token, oauth_token. Held in one text, so that a signature allocates once for them.
class ProtocolParameters {
public:
    explicit ProtocolParameters(const ProtocolValues& values);
    [[nodiscard]] std::size_t size() const { return _count; }
    [[nodiscard]] std::string_view operator[](std::size_t index) const {
        return std::string_view(_text).substr(_starts[index], _starts[index + 1] - _starts[index]);
    }

private:
    std::string _text;
    std::array<std::size_t, 7> _starts{};
    std::size_t _count = 0;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_PROTOCOLVALUES_H
