// HMAC-SHA256/512 and RSA-SHA1/256/512, the RSA key, and oauth_body_hash.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>

#include <sstream>

#include "vectors/Credentials.h"
#include "vectors/Keys.h"

namespace tqoauth {
namespace {

// The OAuth Core 1.0 A.5.1 request signed with RSA-SHA1 (its base string with that method).
constexpr const char* kPhotosRsaBaseString =
    "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3D"
    "dpf43f3p2l4k3l03%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DRSA-SHA1%26"
    "oauth_timestamp%3D1191242096%26oauth_token%3Dnnch734d00sl2jdk%26oauth_version%3D1.0%26size%3D"
    "original";

constexpr const char* kBlockSizeKeyText = "Test Using Exactly Block-Size Key";

// RFC 4231 section 4, every case but the truncated one (5); the expected digests are the RFC's
// hex in Base64. Keys of 131 bytes are longer than a block of either digest. Then keys of
// exactly one block (64 bytes for SHA-256, 128 for SHA-512), used as they are, and of one byte
// more, hashed first: `openssl mac -digest SHA256 -macopt hexkey:aa...aa -in TEXT -binary HMAC |
// base64` (and SHA512), which python3's hmac module agrees with.
TEST(HMACSHA2Signers, MatchRfc4231Vectors) {
    struct Case {
        const char* name;
        std::string key;
        std::string data;
        const char* sha256;
        const char* sha512;
    };
    std::string key4;
    for (char c = 1; c <= 25; ++c) key4 += c;
    const std::string longKey(131, '\xaa');
    const Case kCases[] = {
        {"1", std::string(20, '\x0b'), "Hi There", "sDRMYdjbOFNcqK/OrwvxK4gdwgDJgz2nJuk3bC4yz/c=",
         "h6p83qXvYZ1P8LQkGh1ssCN59OLOTsJ4etCzBUXhfN7aqDO31rinAgOLJ06uo/"
         "Tkvp2RTuth8XAuaWwgOhJoVA=="},
        {"2", "Jefe", "what do ya want for nothing?",
         "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=",
         "Fkt6e/z4GeLjlfvnO1bgo4e9ZCIugx/"
         "WECcM1+olBVSXWL91wFqZSm0DT2X48Ob9yuqxo01Ka0tjbgcKOLznNw=="},
        {"3", std::string(20, '\xaa'), std::string(50, '\xdd'),
         "dz6pHjaADkaFTbjr0JGBpylZCYs++MEi2WNVFM7VZf4=",
         "+nOwCJ1WooTvsPB1bIkL6bG1292O6Bo2Vfg+M7InnTm/"
         "PoSCeaciyAa0haR+Z8gHuUajN77olCZ0J4hZ4TKS+w=="},
        {"4", key4, std::string(50, '\xcd'), "glWKOJpEPA6kzIGYmfIIOoXw+qPlePgHei4/9GcpZls=",
         "sLpGVjdFjGmQ5ajF9h1K9+V22X/"
         "5S4ct52+AUDYe49upHKXBGqJetNZ5J1zFeIBjpfGXQRIMTy3irevrEKKY3Q=="},
        {"6", longKey, "Test Using Larger Than Block-Size Key - Hash Key First",
         "YOQxWR7gtn8Niiaqy/W3f44LxiE3KMUUBUYEDw7jf1Q=",
         "gLJCY8fBo+u3FJPB3XvotJtG0fQbSu7BEhsBN4P481JrVtA34F8lmL0P0iFdah5SleZPc/Y/"
         "CuyLkVqYXXhlmA=="},
        {"7", longKey,
         "This is a test using a larger than block-size key and a larger than block-size data. The "
         "key needs to be hashed before being used by the HMAC algorithm.",
         "mwn/pxuUL8snY1+81bDpRL/cY2RPBxOTin9RU1w6NeI=",
         "43tqd13Ifbqk36n5bl4//"
         "d69cfiGcomGXfWjLSDNyUS2AiysPEmCsQ1e61XD5N4VE0Z2+23gRGBlyXRA+oxqWA=="},
        {"64 bytes", std::string(64, '\xaa'), kBlockSizeKeyText,
         "g5GGkukKc6q1BOOXdUQ11iMOD/jSrymtNi9Dsr0BCTA=",
         "AjIAnPxGzIvP/"
         "PrNWxjzlv1b3gxAKjqA0AEyMVY9b5ZO0+aISKNWn+iIVpwrJH8tah9G+FbAnm95bwkcGCmnHw=="},
        {"65 bytes", std::string(65, '\xaa'), kBlockSizeKeyText,
         "GxqH8QmGUNx0NW3qI3brm9jlfg81lsQ0h0McMX92V/o=",
         "bkL3ujekiJpg6SWWQJsU6+gAfgywMpLaQxkyBzkTmONT7WGhCoom1fix6yp3H7nUpNlyzRBqBqLC0ZQ6fxvXHw="
         "="},
        {"128 bytes", std::string(128, '\xaa'), kBlockSizeKeyText,
         "ValxkJjD2waUhLjCf0X5SK+Np0gK3RRQXX9Dla92QH0=",
         "MUYCIpnbX+ti9sz5aevoCc0XY4aZdWfZpUuIQm+3w7GFvaUI2yr8sLmmsACUmMWVhodd1wiOkYLWZ/"
         "laTkKwGg=="},
        {"129 bytes", std::string(129, '\xaa'), kBlockSizeKeyText,
         "ugKJtTc8RL337Q4odOgn/9McBOQvjkPVOXr9+u5fXjU=",
         "60SrQtmIM6VffyNC9RVmdTY9Ed00kTvIlMElz+1WnpGwMiX8tnxd/"
         "MB3TX08ejeCTx0NY3MpqG6jUuYchbFRQg=="},
    };
    // Twice over, so that each key follows another one as well as itself.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(TQHMAC_SHA256Signer::signatureForText(c.data, c.key), c.sha256);
            EXPECT_EQ(TQHMAC_SHA512Signer::signatureForText(c.data, c.key), c.sha512);
            EXPECT_EQ(TQHMAC_SHA512Signer::signatureForText(c.data, c.key), c.sha512);
        }
    }
}

TEST(RSASigners, MatchOpenSSLOverTheSameText) {
    // printf '%s' "$BASE" | openssl dgst -sha1|-sha256|-sha512 -sign rsa2048-pkcs1.pem | base64 -w0
    struct Case {
        const char* name;
        OAuthSigner signer;
        const char* expected;
    };
    const Case kCases[] = {
        {"RSA-SHA1", &TQRSA_SHA1Signer::signatureForText,
         "dz99XEYKUDt/uNid8LwvfgabQiYUASUpjBks+pqeS37WHmA/EDwXWjEbHWBhVPbxy+MrnoHbup4X/4KnFOGozMkJ"
         "U6OVi9rLNUq8SyedUv2P6VNk3uuTWDLUCvcUayNAiEAoW9zH7/uHyFzLIMQDQTyCx29psETkKUyHPuza4Sdulqp9"
         "Yl8kCIY3Rb1KDZd4lDkWrcxsEQCqARlw2tXGCtOfjU+OLbM99UrMjIyKOcEhmB47D7Bxp0SyUClF4htDZbvIM7mk"
         "xw3YsOAmJTi8Ro+QjWrvW8cOy7+U8hEIztJqv0cvBAjC5yqb2dReRwxI2TNOMFSlfTRuApahVuK4Sw=="},
        {"RSA-SHA256", &TQRSA_SHA256Signer::signatureForText,
         "qBoaYq9CzUK4GC1/ahhP1zHx9Os8ILvujjG7RuwGgvalunjaCOEbRaFjUIxlARdYenGP63e7hRxQV8DH+mPXZAHg"
         "miHOvUMR+hpFpuuGqYCtDpIRkoJYTeGOIuiSSwS0QFvexXOtmU5/sr+FmeRUbXWNNLVWav5vBX5HTZ1d6U+gXB4J"
         "8GXWbUlDjGzWoG4afowmdlDRYJi24E5JSE8MvNwOhcor1z/uswORPNzwUba8C1ML4LhFBx6JFsaCVLOsZRoeaJit"
         "itRi07CiuZ3cyXQJJxrCeEa2+hgkyS4fKy734wduUzwh8A9PBbS5beEpkW2Q/Z88YCLWFUCXiqvWkw=="},
        {"RSA-SHA512", &TQRSA_SHA512Signer::signatureForText,
         "mUGMNmGk5a4s32gM2MF3kFugPLjUNjZOR38IqhxrMh/QYiP4KhH4b314DqpRC1RRyxrbbUl2skGuWTB/cQd9jmZI"
         "lj42Q1M9PXAGBcqYOlU0wZ1jMtcjM+YOHlvSAEb6c5oxJmbM5wyw9WfvMUW6vsh/AIJK6AZSmoueeePWCs1aEMNI"
         "h2Qc8UiCFUkDCJpS2o1N36AUmLtZRWXoKWigtuLYWVkRPB9xWIMQk3GKyuO/tQ+zYK7OdmJplVD3lKo9VPZpoKGe"
         "NZfb4ibJTUBTNtZXoYAcUXCXjRipt+PJWjIHxbnZudKj50YNf5rc/xOuJZ49rCn9ttPJLOtJuV8JSg=="},
    };
    for (const char* file : {"rsa2048-pkcs1.pem", "rsa2048-pkcs8.pem"}) {
        const std::string pem = vectors::testKey(file);
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(file) + " " + c.name);
            EXPECT_EQ(c.signer(kPhotosRsaBaseString, pem), c.expected);
        }
    }
}

TEST(RSAKey, SaysWhyAKeyCannotSign) {
    struct Case {
        const char* name;
        Text pem;
        const char* error;    // nullptr: the key signs
        const char* warning;  // nullptr: no warning
    };
    const Case kCases[] = {
        {"PKCS#1", vectors::testKey("rsa2048-pkcs1.pem"), nullptr, nullptr},
        {"PKCS#8", vectors::testKey("rsa2048-pkcs8.pem"), nullptr, nullptr},
        {"1024 bits signs, with a warning", vectors::testKey("rsa1024-pkcs1.pem"), nullptr,
         "only 1024 bits"},
        {"encrypted", vectors::testKey("rsa2048-encrypted.pem"), "encrypted", nullptr},
        {"EC key", vectors::testKey("ec-p256.pem"), "an EC key", nullptr},
        {"public key", vectors::testKey("rsa2048-public.pem"), "no PEM private key", nullptr},
        {"garbage", std::string("-----BEGIN PRIVATE KEY-----\nnot base64\n"), "no PEM private key",
         nullptr},
        {"empty", std::string(), "empty", nullptr},
        {"absent", std::nullopt, "no RSA private key", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto credential = vectors::makeCredential("ck", "cs");
        credential->setRSAPrivateKey(c.pem);
        EXPECT_EQ(credential->rsaPrivateKey(), c.pem);
        const Text error = credential->rsaPrivateKeyError();
        if (c.error) {
            ASSERT_NE(error, std::nullopt);
            EXPECT_NE(error->find(c.error), std::string::npos) << *error;
        } else {
            EXPECT_EQ(error, std::nullopt) << *error;
        }
        const Text warning = credential->rsaPrivateKeyWarning();
        EXPECT_EQ(warning.has_value(), c.warning != nullptr);
        if (c.warning) {
            EXPECT_NE(warning->find(c.warning), std::string::npos) << *warning;
        }

        // The signer signs exactly when the key can, and never with the HMAC key instead.
        TQURLRequestSigner signer(credential);
        signer.setSignatureMethod(TQSignatureMethodRSASHA256);
        const TQSigningResult result = signer.signingResultForRequest(
            URLRequest(URL::parse("https://ex.com/")), std::nullopt, 1, "n");
        ASSERT_NE(result.request, std::nullopt);
        EXPECT_EQ(result.signature.has_value(), c.error == nullptr);
        EXPECT_EQ(TQRSA_SHA256Signer::signatureForText("text", c.pem).has_value(),
                  c.error == nullptr);
    }
}

// Every method through the signer streams its base string; the result must equal the public
// signer over the whole base string, in both normalizations.
TEST(SignatureMethods, StreamedSignaturesEqualThePlainSigners) {
    const std::string pem = vectors::testKey("rsa2048-pkcs8.pem");
    auto credential = vectors::photosCredential();
    credential->setRSAPrivateKey(pem);
    struct Case {
        std::int32_t method;
        OAuthSigner plain;
        bool usesRSAKey;
    };
    const Case kCases[] = {
        {TQSignatureMethodHMACSHA1, &TQHMAC_SHA1Signer::signatureForText, false},
        {TQSignatureMethodHMACSHA256, &TQHMAC_SHA256Signer::signatureForText, false},
        {TQSignatureMethodHMACSHA512, &TQHMAC_SHA512Signer::signatureForText, false},
        {TQSignatureMethodRSASHA1, &TQRSA_SHA1Signer::signatureForText, true},
        {TQSignatureMethodRSASHA256, &TQRSA_SHA256Signer::signatureForText, true},
        {TQSignatureMethodRSASHA512, &TQRSA_SHA512Signer::signatureForText, true},
    };
    URLRequest request(URL::parse("https://ex.com/p?q=caf%C3%A9&b=1"));
    request.setMethod("POST");
    request.setHeaderField("Content-Type", "application/x-www-form-urlencoded");
    request.setBody("a=" + std::string(40000, 'x'));  // larger than the streaming buffers
    for (const auto normalization :
         {TQParameterNormalizationLegacy, TQParameterNormalizationRFC5849}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::to_string(c.method) + (normalization ? " rfc5849" : " legacy"));
            TQURLRequestSigner signer(credential);
            signer.setParameterNormalization(normalization);
            signer.setSignatureMethod(c.method);
            const TQSigningResult result =
                signer.signingResultForRequest(request, std::nullopt, 1, "n");
            const Text key = normalization ? Text("kd94hf93k423kf44&pfkkdhi9sl3r4s00")
                                           : credential->signingKey();
            EXPECT_EQ(result.signature,
                      c.plain(result.signatureBaseString, c.usesRSAKey ? Text(pem) : key));
        }
    }
}

TEST(SignatureMethods, HMACSha256MatchesOAuthlib) {
    // oauthlib.oauth1.Client("client_key", signature_method=SIGNATURE_HMAC_SHA256,
    //     nonce="abc", timestamp="1234567890").sign("http://example.com")
    TQURLRequestSigner signer(vectors::makeCredential("client_key", std::nullopt));
    signer.setParameterNormalization(TQParameterNormalizationRFC5849);
    signer.setSignatureMethod(TQSignatureMethodHMACSHA256);
    const TQSigningResult result = signer.signingResultForRequest(
        URLRequest(URL::parse("http://example.com")), std::nullopt, 1234567890, "abc");
    EXPECT_EQ(result.signature, "JzgJWBxX664OiMW3WE4MEjtYwOjI/paUWHqtdHe68Es=");
}

TEST(BodyHash, HashesBodiesThatAreNoFormWithTheMethodsDigest) {
    auto credential = vectors::shortCredential(false);
    credential->setRSAPrivateKey(vectors::testKey("rsa2048-pkcs8.pem"));
    struct Case {
        const char* name;
        std::int32_t method;
        const char* contentType;
        Data body;
        Text expected;  // oauth_body_hash; std::nullopt for none
    };
    const Case kCases[] = {
        // Body hash extension, section 3.2: "Hello World!" with SHA-1.
        {"HMAC-SHA1", TQSignatureMethodHMACSHA1, "text/plain", std::string("Hello World!"),
         "Lve95gjOVATpfV8EL5X4nxwjKHE="},
        {"RSA-SHA1", TQSignatureMethodRSASHA1, "text/plain", std::string("Hello World!"),
         "Lve95gjOVATpfV8EL5X4nxwjKHE="},
        // printf '%s' 'Hello World!' | openssl dgst -sha256|-sha512 -binary | base64 -w0
        {"HMAC-SHA256", TQSignatureMethodHMACSHA256, "application/json",
         std::string("Hello World!"), "f4OxZX/x/FO5LcGBSKHWXfwtSx+j1ncoSt3SABJtkGk="},
        {"RSA-SHA512", TQSignatureMethodRSASHA512, "application/json", std::string("Hello World!"),
         "hhhE1nBOhXP+w02WfiC8/vPUJM9IvgTm3AjyvVjHKXQzcQFerYkcw88cnTS0kmS1EHUbH/nlN5N7xGtdb/"
         "TsyA=="},
        // The SHA-1 of the empty text, for an absent body.
        {"GET without a body", TQSignatureMethodHMACSHA1, nullptr, std::nullopt,
         "2jmj7l5rSw0yVb/vlWAYkK/YBwk="},
        {"a form body never", TQSignatureMethodHMACSHA1, "application/x-www-form-urlencoded",
         std::string("a=1"), std::nullopt},
        {"PLAINTEXT never", TQSignatureMethodPlainText, "text/plain", std::string("x"),
         std::nullopt},
        {"an unknown method never", 7, "text/plain", std::string("x"), std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TQURLRequestSigner signer(credential);
        signer.setSignatureMethod(c.method);
        signer.setBodyHash(true);
        URLRequest request(URL::parse("https://ex.com/p"));
        request.setMethod(c.body ? "POST" : "GET");
        if (c.contentType) request.setHeaderField("Content-Type", std::string(c.contentType));
        request.setBody(c.body);
        const TQSigningResult result =
            signer.signingResultForRequest(request, std::nullopt, 1, "n");
        ASSERT_NE(result.request, std::nullopt);
        const std::string header = *result.request->headerField("Authorization");
        const std::size_t at = header.find("oauth_body_hash=\"");
        if (!c.expected) {
            EXPECT_EQ(at, std::string::npos) << header;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << header;
        EXPECT_NE(header.find("oauth_body_hash=\"" + *urlEncodedString(c.expected) + "\""),
                  std::string::npos)
            << header;
        EXPECT_NE(
            result.normalizedParameters->find("oauth_body_hash=" + *urlEncodedString(c.expected)),
            std::string::npos);
    }
}

TEST(BodyHash, OfAStreamEqualsTheSignersOwn) {
    struct Case {
        std::int32_t method;
        Text expected;
    };
    const Case kCases[] = {
        {TQSignatureMethodHMACSHA1, "Lve95gjOVATpfV8EL5X4nxwjKHE="},
        {TQSignatureMethodRSASHA256, "f4OxZX/x/FO5LcGBSKHWXfwtSx+j1ncoSt3SABJtkGk="},
        {TQSignatureMethodPlainText, std::nullopt},
        {7, std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.method);
        std::istringstream body("Hello World!");
        EXPECT_EQ(bodyHashOfStream(c.method, body), c.expected);
    }
}

}  // namespace
}  // namespace tqoauth
