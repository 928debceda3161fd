/*
 * Signs a text with a PEM private key, parsed anew on each call, and returns the signature in
 * Base64; the three signers differ only in the digest they pass.
 */
#include <tqoauth/OAuthSigner.h>

#include "primitives/Base64.h"
#include "primitives/RSAKey.h"

namespace tqoauth {
namespace {

Text rsaSignature(detail::DigestAlgorithm algorithm, TextView text, TextView pemPrivateKey) {
    if (!pemPrivateKey) return std::nullopt;
    const std::shared_ptr<const detail::RSAKey> key = detail::parseRSAPrivateKey(*pemPrivateKey);
    // A refused key still comes back as an object, with a null `key` inside; its `error` text is
    // dropped here.
    if (!key->key) return std::nullopt;
    detail::RSASignature signature(*key, algorithm);
    // An absent text is signed as an empty one, whereas an absent key gives no signature.
    signature.update(text.value_or(std::string_view{}));
    // An OpenSSL failure while starting or feeding the signature also surfaces here, as
    // std::nullopt.
    const std::optional<std::string> bytes = signature.finish();
    if (!bytes) return std::nullopt;
    std::string base64;
    detail::appendBase64(base64, reinterpret_cast<const unsigned char*>(bytes->data()),
                         bytes->size());
    return base64;
}

}  // namespace

Text TQRSA_SHA1Signer::signatureForText(TextView text, TextView pemPrivateKey) {
    return rsaSignature(detail::DigestAlgorithm::SHA1, text, pemPrivateKey);
}

Text TQRSA_SHA256Signer::signatureForText(TextView text, TextView pemPrivateKey) {
    return rsaSignature(detail::DigestAlgorithm::SHA256, text, pemPrivateKey);
}

Text TQRSA_SHA512Signer::signatureForText(TextView text, TextView pemPrivateKey) {
    return rsaSignature(detail::DigestAlgorithm::SHA512, text, pemPrivateKey);
}

}  // namespace tqoauth
