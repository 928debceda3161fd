// An RSA method verified with a public key of another type: the verifier refuses, whatever that
// key's own algorithm would make of the signature.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>

#include <string>

#include "vectors/Credentials.h"
#include "vectors/Keys.h"

namespace tqoauth {
namespace {

constexpr Date kNow = 1700000000;
constexpr const char* kNonce = "ecdsa-in-disguise";

// What the library signs for the request below with RSA-SHA256, kNonce and kNow.
constexpr const char* kBaseString =
    "GET&https%3A%2F%2Fphotos.example.net%2Fphotos&oauth_consumer_key%3Ddpf43f3p2l4k3l03%26oauth_"
    "nonce%3Decdsa-in-disguise%26oauth_signature_method%3DRSA-SHA256%26oauth_timestamp%"
    "3D1700000000%26oauth_token%3Dnnch734d00sl2jdk%26oauth_version%3D1.0%26size%3Doriginal";

// An ECDSA signature (P-256, SHA-256) of kBaseString, in Base64, made with
//   printf '%s' "$BASE_STRING" | openssl dgst -sha256 -sign ec-p256.pem | base64 -w0
// and checked with `openssl dgst -sha256 -verify ec-p256-public.pem -signature`.
constexpr const char* kEcdsaSignature =
    "MEYCIQCvCdK+6obuQv9PHLKYpUWcEFNNnGMxXZUOHHCCK+mU9QIhAPW150tdz+yFWKjoPwfyT0Q0Qb8Xc6dNBJNVI1+"
    "2fdg8";

// `request` with the oauth_signature of its Authorization header replaced by `base64`.
URLRequest withSignature(URLRequest request, const std::string& base64) {
    std::string header = *request.headerField("Authorization");
    const std::string name = "oauth_signature=\"";
    const std::size_t start = header.find(name) + name.size();
    header.replace(start, header.find('"', start) - start, *urlEncodedString(base64));
    request.setHeaderField("Authorization", header);
    return request;
}

TEST(TQRequestVerifier, RefusesAnRSAMethodVerifiedWithAKeyOfAnotherType) {
    auto credential = vectors::photosCredential();
    credential->setRSAPrivateKey(vectors::testKey("rsa2048-pkcs8.pem"));
    TQURLRequestSigner signer(credential);
    signer.setSignatureMethod(TQSignatureMethodRSASHA256);
    signer.setParameterNormalization(TQParameterNormalizationRFC5849);
    const TQSigningResult signedByTheClient = signer.signingResultForRequest(
        URLRequest(URL::parse("https://photos.example.net/photos?size=original")), std::nullopt,
        kNow, kNonce);
    ASSERT_EQ(signedByTheClient.signatureBaseString, kBaseString);

    struct Case {
        const char* name;
        std::string publicKey;
        const char* signature;  // nullptr: the client's RSA signature
        TQVerification expected;
    };
    const Case kCases[] = {
        {"the client's RSA key", vectors::testKey("rsa2048-public.pem"), nullptr,
         TQVerification::Accepted},
        {"an EC key, with an ECDSA signature of the base string",
         vectors::testKey("ec-p256-public.pem"), kEcdsaSignature, TQVerification::BadSignature},
        {"an EC key, with the client's RSA signature", vectors::testKey("ec-p256-public.pem"),
         nullptr, TQVerification::BadSignature},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TQRequestVerifier verifier([&c](std::string_view, TextView) {
            return std::optional<TQVerifierSecrets>(
                TQVerifierSecrets{"kd94hf93k423kf44", "pfkkdhi9sl3r4s00", c.publicKey});
        });
        verifier.setClock([] { return static_cast<std::int64_t>(kNow); });
        const URLRequest request = c.signature
                                       ? withSignature(*signedByTheClient.request, c.signature)
                                       : *signedByTheClient.request;
        EXPECT_EQ(verifier.verify(request), c.expected);
    }
}

}  // namespace
}  // namespace tqoauth
