#include "signing/SignBaseString.h"

#include "primitives/Base64.h"
#include "primitives/OptionalText.h"

namespace tqoauth::detail {

SignatureText::SignatureText(const Digest& digest)
    : _size(writeBase64(_inline.data(), digest.bytes.data(), digest.size)) {}

SignedBaseString signBaseString(const SignatureMethod* method, const BaseStringParts& parts,
                                const SigningKeys& keys, bool keepBaseString) {
    using Family = SignatureMethod::Family;
    SignedBaseString signed_;
    // The HMAC and RSA methods take the base string as it is written, without building it. The
    // streamed path also signs when the base string is kept, so that comparing the two checks
    // this path.
    const bool streams = method != nullptr && method->family != Family::PlainText;
    if (keepBaseString || !streams) signed_.baseString = signatureBaseString(parts);
    if (method == nullptr) return signed_;

    std::string failure;
    switch (method->family) {
        case Family::HMAC:
            if (const std::optional<Digest> digest = hmacOfBaseString(
                    *method->digest, keys.key.value_or(std::string_view()), parts, failure)) {
                signed_.signature.emplace(*digest);
            }
            break;
        case Family::RSA:
            // Without a key that can sign there is no signature, as for a method without one.
            if (keys.rsaKey == nullptr || keys.rsaKey->key == nullptr) break;
            if (const std::optional<std::string> bytes =
                    rsaSignatureOfBaseString(*keys.rsaKey, *method->digest, parts, failure)) {
                std::string base64;
                appendBase64(base64, reinterpret_cast<const unsigned char*>(bytes->data()),
                             bytes->size());
                signed_.signature.emplace(std::move(base64));
            }
            break;
        case Family::PlainText:
            if (Text signature = method->implementation(signed_.baseString, keys.key)) {
                signed_.signature.emplace(std::move(*signature));
            }
            break;
    }
    if (!failure.empty()) signed_.failure = std::move(failure);
    return signed_;
}

}  // namespace tqoauth::detail
