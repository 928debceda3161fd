/*
 * Signers that differ only in the digest they name: a shared helper computes the MAC and encodes
 * it in Base64.
 */
#include <tqoauth/OAuthSigner.h>

#include "primitives/Base64.h"
#include "primitives/HMAC.h"

namespace tqoauth {
namespace {

Text hmacSignature(detail::DigestAlgorithm algorithm, TextView text, TextView key) {
    std::string failure;
    // The key precedes the text here, the reverse of this function's own order; swapped views
    // would still compile and give a different MAC.
    const std::optional<detail::Digest> digest = detail::hmacOf(
        algorithm, key.value_or(std::string_view{}), text.value_or(std::string_view{}), failure);
    if (!digest) return std::nullopt;
    std::string signature;
    // `size` bounds the MAC: 20 bytes for SHA-1, 64 for SHA-512.
    detail::appendBase64(signature, digest->bytes.data(), digest->size);
    return signature;
}

}  // namespace

Text TQHMAC_SHA1Signer::signatureForText(TextView text, TextView key) {
    return hmacSignature(detail::DigestAlgorithm::SHA1, text, key);
}

Text TQHMAC_SHA256Signer::signatureForText(TextView text, TextView key) {
    return hmacSignature(detail::DigestAlgorithm::SHA256, text, key);
}

Text TQHMAC_SHA512Signer::signatureForText(TextView text, TextView key) {
    return hmacSignature(detail::DigestAlgorithm::SHA512, text, key);
}

}  // namespace tqoauth
