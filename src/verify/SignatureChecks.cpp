/*
 * Recomputes what the client should have sent, the signature over the base string or the Base64
 * digest of the body, and compares it with the text received through equalInConstantTime. RSA
 * differs: there the signature is decoded and checked with the public key. Nothing is kept between
 * calls, and a digest that cannot be computed never counts as a match.
 */
#include "verify/SignatureChecks.h"

#include <optional>
#include <string>

#include "normalize/SigningKey.h"
#include "primitives/Base64.h"
#include "primitives/ConstantTime.h"
#include "primitives/Hash.h"
#include "primitives/OptionalText.h"
#include "primitives/RSAKey.h"

namespace tqoauth::detail {

// Methods of the HMAC and RSA families have to carry a digest; PLAINTEXT needs none, its signature
// being the signing key itself.
bool signatureHolds(const SignatureMethod& method, std::string_view signature,
                    const BaseStringParts& parts, const TQVerifierSecrets& secrets,
                    TQParameterNormalization normalization, std::string* failure) {
    using Family = SignatureMethod::Family;
    const SigningKey signingKey(viewOrEmpty(secrets.consumerSecret),
                                viewOrEmpty(secrets.tokenSecret),
                                normalization == TQParameterNormalizationRFC5849);
    const std::string_view key = *signingKey.view();
    switch (method.family) {
        case Family::PlainText:
            return equalInConstantTime(signature, key);
        case Family::HMAC: {
            // Streamed into the MAC, as the signer does: the base string is never built.
            std::string why;
            const std::optional<Digest> digest = hmacOfBaseString(*method.digest, key, parts, why);
            if (!digest) {
                if (failure != nullptr) *failure = std::move(why);
                return false;
            }
            // Room for a 64-byte digest: its Base64 takes 88 characters, and the size comes to 85
            // + 4 + 1 = 90.
            char expected[4 * 64 / 3 + 4 + 1];
            const std::size_t size = writeBase64(expected, digest->bytes.data(), digest->size);
            return equalInConstantTime(signature, std::string_view(expected, size));
        }
        case Family::RSA: {
            // Text that is not Base64 ends the check before the key is used. Neither that nor a
            // signature the key does not confirm writes to `failure`.
            const std::optional<std::string> bytes = decodedBase64(signature);
            return bytes && verifyRSASignature(viewOrEmpty(secrets.rsaPublicKey), *method.digest,
                                               signatureBaseString(parts), *bytes);
        }
    }
    return false;
}

// SHA-1 is accepted for every method (python oauthlib sends it whatever the method), the
// method's own digest too; the length of the Base64 tells them apart.
bool bodyHashHolds(std::string_view sent, const URLRequest& request, RequestKind kind,
                   const SignatureMethod& method, std::string* failure) {
    if (kind.form) return false;
    const std::string_view body = viewOrEmpty(request.body());
    // A method without a digest falls back to SHA-1, so both rounds are then the same.
    for (const DigestAlgorithm algorithm :
         {DigestAlgorithm::SHA1, method.digest.value_or(DigestAlgorithm::SHA1)}) {
        std::string why;
        const std::optional<Digest> digest = digestOf(algorithm, body, why);
        if (!digest) {
            if (failure != nullptr) *failure = std::move(why);
            // The other algorithm may still match, so `failure` can be set although the result is
            // true.
            continue;
        }
        std::string expected;
        appendBase64(expected, digest->bytes.data(), digest->size);
        // SHA-1 gives 28 characters and SHA-256 gives 44, so a 44-character hash passes over the
        // SHA-1 round without a comparison.
        if (expected.size() == sent.size() && equalInConstantTime(sent, expected)) return true;
    }
    return false;
}

}  // namespace tqoauth::detail
