// The protocol values as read once per call from the credential and the settings, and the
// protocol parameters, the "name=value" texts made of them that enter the signature.
#ifndef TQOAUTH_SRC_SIGNING_PROTOCOLPARAMETERS_H
#define TQOAUTH_SRC_SIGNING_PROTOCOLPARAMETERS_H

#include <tqoauth/TQCredential.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "primitives/LocalBuffer.h"
#include "primitives/OptionalText.h"
#include "signing/SignatureMethods.h"

namespace tqoauth::detail {

// Protocol parameters beyond the signer's own, such as oauth_callback, as (name, value)
// unencoded, in the order they were set.
using AdditionalParameters = std::vector<std::pair<std::string, std::string>>;

// Absent values are the empty text, except the token, whose entry is left out when absent.
struct ProtocolValues {
    std::string_view consumerKey;
    std::string_view signatureMethodName;  // a name of the table, its own percent-encoding
    std::string_view timestamp;            // decimal digits, "-" first when negative
    std::string_view nonce;
    std::optional<std::string_view> token;
    std::optional<std::string_view> realm;  // an entry of the header only, never signed
    bool includesVersion = true;
    const AdditionalParameters* additional = nullptr;  // none when null
};

// The signer's settings that shape the protocol values.
struct ProtocolSettings {
    std::int32_t signatureMethod;
    const Text& realm;
    bool includesVersion;
    const AdditionalParameters& additional;
};

// The values for `credential` and `settings`; the views live as long as the credential, the
// settings and the given texts.
inline ProtocolValues protocolValues(const TQCredential& credential,
                                     const ProtocolSettings& settings, std::string_view nonce,
                                     std::string_view timestamp) {
    ProtocolValues values;
    values.consumerKey = viewOrEmpty(credential.consumerKey());
    values.signatureMethodName = signatureMethodName(settings.signatureMethod).value_or("");
    values.timestamp = timestamp;
    values.nonce = nonce;
    if (credential.oauthToken()) values.token = *credential.oauthToken();
    if (settings.realm) values.realm = *settings.realm;
    values.includesVersion = settings.includesVersion;
    if (!settings.additional.empty()) values.additional = &settings.additional;
    return values;
}

// The protocol parameters that enter the signature.
// The signer's own are each "name=value" with the value unencoded, in a fixed order:
// oauth_consumer_key, oauth_signature_method, oauth_timestamp, oauth_nonce, oauth_version
// (unless left out) and, with a token, oauth_token.
// They are held in one text, inside this object unless they are unusually long.
// The additional ones keep their order, each "name=value" percent-encoded (RFC 5849 3.4.1.3.2).
class ProtocolParameters {
public:
    explicit ProtocolParameters(const ProtocolValues& values);
    [[nodiscard]] std::size_t size() const { return _count; }
    [[nodiscard]] std::string_view operator[](std::size_t index) const {
        return std::string_view(_text.data() + _starts[index], _starts[index + 1] - _starts[index]);
    }
    [[nodiscard]] const std::vector<std::string>& encodedAdditional() const {
        return _encodedAdditional;
    }
    // Whether the value of the own parameter at `index` is its own encoding whatever the
    // request: the method's name, the timestamp and the version are.
    [[nodiscard]] bool valueIsOwnEncoding(std::size_t index) const {
        return _valueIsOwnEncoding[index];
    }

private:
    std::size_t _count = 0;
    LocalBuffer<512> _text;
    std::array<std::size_t, 7> _starts{};
    std::array<bool, 6> _valueIsOwnEncoding{};
    std::vector<std::string> _encodedAdditional;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_PROTOCOLPARAMETERS_H
