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
    const bool streams = implemented && method->streamedHmac;
    if (keepBaseString || !streams) signed_.baseString = signatureBaseString(parts);
    if (!implemented) return signed_;

    if (streams) {
        // The digest the implementation gives over the base string, without building it. The
        // streamed path also signs when the base string is kept, so that comparing the two
        // checks this path.
        std::string failure;
        const std::optional<Digest> digest =
            hmacOfBaseString(*method->streamedHmac, viewOrEmpty(key), parts, failure);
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
