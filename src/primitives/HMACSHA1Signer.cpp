/*
 * Computes an HMAC-SHA1 over the text and returns it in Base64, an absent text or key counting as
 * empty.
 */
#include <tqoauth/OAuthSigner.h>

#include "primitives/Base64.h"
#include "primitives/Hmac.h"

namespace tqoauth {

Text TQHMAC_SHA1Signer::signatureForText(TextView text, TextView key) {
    std::string failure;
    const std::optional<detail::Digest> digest =
        detail::hmacOf(detail::DigestAlgorithm::SHA1, key.value_or(std::string_view{}),
                       text.value_or(std::string_view{}), failure);
    // The reason in `failure` goes no further; callers see only the absence.
    if (!digest) return std::nullopt;
    std::string signature;
    detail::appendBase64(signature, digest->bytes.data(), digest->size);
    return signature;
}

}  // namespace tqoauth
