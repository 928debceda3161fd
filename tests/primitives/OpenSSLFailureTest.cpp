// Run with OPENSSL_CONF naming a configuration whose only provider offers no algorithms.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>

#include "vectors/Credentials.h"

namespace tqoauth {
namespace {

TEST(SigningWithoutHMAC, GivesNoRequestAndSaysWhy) {
    const TQURLRequestSigner signer(vectors::photosCredential());
    const URLRequest request(URL::parse("http://photos.example.net/photos?size=original"));

    const TQSigningResult result = signer.signingResultForRequest(request, std::nullopt, 1, "n");
    EXPECT_EQ(result.request, std::nullopt);
    ASSERT_NE(result.error, std::nullopt);
    EXPECT_NE(result.error->find("HMAC"), std::string::npos) << *result.error;
    EXPECT_NE(result.error->find("OpenSSL"), std::string::npos) << *result.error;
    EXPECT_EQ(signer.signedURLRequestWithRequest(request), std::nullopt);
    EXPECT_EQ(TQHMAC_SHA1Signer::signatureForText("text", "key"), std::nullopt);
}

// The body hash is computed first, and its failure is the one reported.
TEST(SigningWithoutHMAC, SaysWhyTheBodyHashIsMissing) {
    TQURLRequestSigner signer(vectors::photosCredential());
    signer.setBodyHash(true);
    URLRequest request(URL::parse("http://photos.example.net/photos"));
    request.setMethod("PUT");
    request.setHeaderField("Content-Type", "application/json");
    request.setBody(std::string("{}"));

    const TQSigningResult result = signer.signingResultForRequest(request, std::nullopt, 1, "n");
    EXPECT_EQ(result.request, std::nullopt);
    ASSERT_NE(result.error, std::nullopt);
    EXPECT_NE(result.error->find("OpenSSL"), std::string::npos) << *result.error;
    EXPECT_EQ(result.error->find("HMAC"), std::string::npos) << *result.error;
}

TEST(SigningWithoutHMAC, PlainTextNeedsNoOpenSSL) {
    TQURLRequestSigner signer(vectors::photosCredential());
    signer.setSignatureMethod(TQSignatureMethodPlainText);
    const std::optional<URLRequest> signed_ =
        signer.signedURLRequestWithRequest(URLRequest(URL::parse("http://h/")));
    ASSERT_NE(signed_, std::nullopt);
    EXPECT_NE(signed_->headerField("Authorization")->find("oauth_signature=\"kd94hf93k423kf44%26"),
              std::string::npos);
}

// A verifier at 1700000000 that knows every consumer with the secret "kd94hf93k423kf44".
TQRequestVerifier verifierOfOneConsumer() {
    TQRequestVerifier verifier(
        [](std::string_view, TextView) {
            return std::optional<TQVerifierSecrets>(
                TQVerifierSecrets{"kd94hf93k423kf44", std::nullopt, std::nullopt});
        },
        makeMemoryNonceStore(16));
    verifier.setClock([] { return std::int64_t{1700000000}; });
    return verifier;
}

// A verifier that cannot compute a digest accepts no request on a nonce it could not remember nor
// on a body hash it could not check; PLAINTEXT signatures need no digest and still hold.
TEST(VerifyingWithoutDigests, RefusesWhatItCannotCheck) {
    const struct {
        const char* name;
        const char* parameters;
        TQVerification expected;
    } kCases[] = {
        {"a nonce", R"(oauth_nonce="n", oauth_timestamp="1700000000", )",
         TQVerification::NonceStoreUnavailable},
        {"a body hash", R"(oauth_body_hash="2jmj7l5rSw0yVb%2FvlWAYkK%2FYBwk%3D", )",
         TQVerification::BadBodyHash},
        {"neither", "", TQVerification::Accepted},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        URLRequest request(URL::parse("https://photos.example.net/photos"));
        request.setHeaderField("Authorization",
                               std::string(R"(OAuth oauth_consumer_key="dpf43f3p2l4k3l03", )"
                                           R"(oauth_signature_method="PLAINTEXT", )") +
                                   c.parameters + R"(oauth_signature="kd94hf93k423kf44%26")");
        const TQRequestVerifier verifier = verifierOfOneConsumer();
        EXPECT_EQ(verifier.verify(request), c.expected);
    }
}

// What verifyRequest says of each digest it could not compute, in OpenSSL's words where it has
// them.
TEST(VerifyingWithoutDigests, SaysWhatCouldNotBeComputed) {
    const struct {
        const char* name;
        std::string parameters;
        TQVerification verdict;
        std::string detail;  // the start of it, or all of it
    } kCases[] = {
        {"the nonce's key",
         R"(oauth_signature_method="PLAINTEXT", oauth_nonce="n", oauth_timestamp="1700000000", )"
         R"(oauth_signature="kd94hf93k423kf44%26")",
         TQVerification::NonceStoreUnavailable,
         "the nonce's key could not be computed: no SHA-256 digest"},
        {"the body hash",
         R"(oauth_signature_method="PLAINTEXT", oauth_body_hash="2jmj7l5rSw0yVb%2FvlWAYkK%2FYBwk%3D", )"
         R"(oauth_signature="kd94hf93k423kf44%26")",
         TQVerification::BadBodyHash,
         "oauth_body_hash \"2jmj7l5rSw0yVb/vlWAYkK/YBwk=\" is not the SHA-1 of the body's 0 bytes "
         "(a digest could not be computed: "},
        {"the HMAC",
         R"(oauth_signature_method="HMAC-SHA1", oauth_nonce="n", oauth_timestamp="1700000000", )"
         R"(oauth_signature="x")",
         TQVerification::BadSignature, "the HMAC-SHA1 signature could not be computed: "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        URLRequest request(URL::parse("https://photos.example.net/photos"));
        request.setHeaderField("Authorization",
                               R"(OAuth oauth_consumer_key="dpf43f3p2l4k3l03", )" + c.parameters);
        const TQRequestVerifier verifier = verifierOfOneConsumer();
        const TQVerificationResult result = verifier.verifyRequest(request);
        EXPECT_EQ(result.verdict, c.verdict);
        EXPECT_EQ(result.detail.substr(0, c.detail.size()), c.detail) << result.detail;
        // OpenSSL's words after a ": ".
        if (c.detail.back() == ' ') {
            EXPECT_GT(result.detail.size(), c.detail.size());
        }
    }
}

}  // namespace
}  // namespace tqoauth
