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

TEST(SigningWithoutHMAC, PlainTextNeedsNoOpenSSL) {
    TQURLRequestSigner signer(vectors::photosCredential());
    signer.setSignatureMethod(TQSignatureMethodPlainText);
    const std::optional<URLRequest> signed_ =
        signer.signedURLRequestWithRequest(URLRequest(URL::parse("http://h/")));
    ASSERT_NE(signed_, std::nullopt);
    EXPECT_NE(signed_->headerField("Authorization")->find("oauth_signature=\"kd94hf93k423kf44%26"),
              std::string::npos);
}

}  // namespace
}  // namespace tqoauth
