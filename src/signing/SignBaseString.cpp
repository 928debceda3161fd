#include "signing/SignBaseString.h"

#include "primitives/Base64.h"
#include "signing/OptionalText.h"

namespace tqoauth::detail {

SignatureText::SignatureText(const Digest& digest)
    : _size(writeBase64(_inline.data(), digest.bytes.data(), digest.size)) {}

SignedBaseString signBaseString(const SignatureMethod* method, const BaseStringParts& parts,
                                const Text& key, bool keepBaseString) {
    SignedBaseString signed_;
    const bool implemented = method != nullptr && method->implementation != nullptr;
    const bool streams = implemented && method->streamedHmac && !keepBaseString;
    if (!streams) signed_.baseString = signatureBaseString(parts);
    if (!implemented) return signed_;

    if (method->streamedHmac) {
        // The digest the implementation gives over the base string; streamed, the base string
        // is never built.
        std::string failure;
        const std::optional<Digest> digest =
            streams ? hmacOfBaseString(*method->streamedHmac, viewOrEmpty(key), parts, failure)
                    : hmacOf(*method->streamedHmac, viewOrEmpty(key), *signed_.baseString, failure);
        if (digest) {
            signed_.signature.emplace(*digest);
        } else {
            signed_.failure = std::move(failure);
        }
        return signed_;
    }
    Text signature = method->implementation(signed_.baseString, key);
    if (signature) signed_.signature.emplace(std::move(*signature));
    return signed_;
}

}  // namespace tqoauth::detail
