#include <tqoauth/OAuthSigner.h>

#include <gtest/gtest.h>

#include <string>

namespace tqoauth {
namespace {

std::string repeated(char byte, std::size_t count) { return std::string(count, byte); }

constexpr const char* kBlockSizeKeyText = "Test Using Exactly Block-Size Key";

std::string bytesFrom1To25() {
    std::string key;
    for (char c = 1; c <= 25; ++c) key += c;
    return key;
}

// RFC 2202 section 3, all seven HMAC-SHA1 cases; the expected digests are the RFC's hex
// values in Base64 (python3 -c 'import base64; print(base64.b64encode(bytes.fromhex(HEX)))').
// Then keys of exactly one block (64 bytes), used as they are, and of one byte more, hashed
// first: `openssl mac -digest SHA1 -macopt hexkey:aa...aa -in TEXT -binary HMAC | base64`,
// which python3's hmac module agrees with.
TEST(TQHMAC_SHA1Signer, MatchesRfc2202Vectors) {
    struct Case {
        const char* name;
        std::string key;
        std::string data;
        std::string expected;
    };
    const Case kCases[] = {
        {"1", repeated('\x0b', 20), "Hi There", "thcxhlUFcmTii8C2+zeMjvFGvgA="},
        {"2", "Jefe", "what do ya want for nothing?", "7/zfauXrL6LSdBbV8YTfnCWafHk="},
        {"3", repeated('\xaa', 20), repeated('\xdd', 50), "El1zQrmsEc2Ro5r0iqF7T2PxddM="},
        {"4", bytesFrom1To25(), repeated('\xcd', 50), "TJAH9AJiUMa8hBT5v1DIbC1yNdo="},
        {"5", repeated('\x0c', 20), "Test With Truncation", "TBoDQktV4H/n8nvh1Yu5MkqaWgQ="},
        {"6", repeated('\xaa', 80), "Test Using Larger Than Block-Size Key - Hash Key First",
         "qkrl4VJy0A6VcFY3zoo7Ve1AIRI="},
        {"7", repeated('\xaa', 80),
         "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6OmdD0UjfXhta7qnllx4CLv/GpE="},
        {"one block", repeated('\xaa', 64), kBlockSizeKeyText, "GxE7D4CAxlfe2vVDqfKLgslsbJQ="},
        {"one past a block", repeated('\xaa', 65), kBlockSizeKeyText,
         "HQRpMbz7R16TL1+tx8Yk5XnYK2w="},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TQHMAC_SHA1Signer::signatureForText(c.data, c.key), c.expected);
    }
}

// Expected values from python3's hmac module over the same bytes:
// base64.b64encode(hmac.new(KEY, TEXT, hashlib.sha1).digest()).
TEST(TQHMAC_SHA1Signer, HashesExactlyTheBytesHeld) {
    EXPECT_EQ(TQHMAC_SHA1Signer::signatureForText("Grüße, 世界 😀", "clé&sécret"),
              "ym4gvUjT83JY1KCVX7gk9ZpcQjM=");
    // A key that is not valid UTF-8 must not be replaced by the empty key.
    EXPECT_EQ(TQHMAC_SHA1Signer::signatureForText("text", "\xff\xfe key"),
              "wx+AEt+HRMMK09HbFvfrYDTSiQs=");
}

TEST(TQHMAC_SHA1Signer, AbsentKeyIsTheEmptyKeyEvenAfterAnotherKey) {
    // HMAC-SHA1("", "") from python3's hmac module.
    const std::string emptyKeyEmptyText = "+9sdGxiqbAgyS31ktx+3Y3BpDh0=";
    ASSERT_EQ(TQHMAC_SHA1Signer::signatureForText("Hi There", "Jefe").value().size(), 28u);
    EXPECT_EQ(TQHMAC_SHA1Signer::signatureForText("", std::nullopt), emptyKeyEmptyText);
    EXPECT_EQ(TQHMAC_SHA1Signer::signatureForText("", "Jefe").value().size(), 28u);
    EXPECT_EQ(TQHMAC_SHA1Signer::signatureForText(std::nullopt, ""), emptyKeyEmptyText);
}

TEST(TQPlainTextSigner, ReturnsTheKeyAsGiven) {
    EXPECT_EQ(TQPlainTextSigner::signatureForText("ignored", "cs&ts"), "cs&ts");
    EXPECT_EQ(TQPlainTextSigner::signatureForText(std::nullopt, ""), "");
    EXPECT_EQ(TQPlainTextSigner::signatureForText("text", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tqoauth
