/*
 * Checks that a credential keeps absent and empty texts apart, and that the signing key built from
 * its two secrets depends on the difference. An absent consumer secret means no key at all, while
 * an empty one still yields a key.
 */
#include <tqoauth/TQCredential.h>

#include <gtest/gtest.h>

namespace tqoauth {
namespace {

TEST(TQCredential, StartsWithEveryFieldAbsent) {
    const TQCredential credential;
    EXPECT_EQ(credential.consumerKey(), std::nullopt);
    EXPECT_EQ(credential.consumerSecret(), std::nullopt);
    EXPECT_EQ(credential.oauthToken(), std::nullopt);
    EXPECT_EQ(credential.oauthTokenSecret(), std::nullopt);
    EXPECT_EQ(credential.signingKey(), std::nullopt);
}

TEST(TQCredential, SigningKeyJoinsSecretsUnchanged) {
    struct Case {
        const char* name;
        Text consumerSecret;
        Text tokenSecret;
        Text expected;
    };
    // An absent token secret joins as if empty, so "cs" gives "cs&": the separator stays even with
    // nothing after it. Secrets go in raw, so an "&" inside one is indistinguishable from the
    // separator.
    const Case kCases[] = {
        {"both secrets", "kd24iq12o263ja94", "pfsferu6ol9j7j98",
         "kd24iq12o263ja94&pfsferu6ol9j7j98"},
        {"consumer secret only", "cs", std::nullopt, "cs&"},
        {"empty consumer secret", "", std::nullopt, "&"},
        {"both empty", "", "", "&"},
        {"token secret without consumer secret", std::nullopt, "ts", std::nullopt},
        {"no escaping of & and space", "a&b c", "d e&f", "a&b c&d e&f"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TQCredential credential;
        credential.setConsumerSecret(c.consumerSecret);
        credential.setOauthTokenSecret(c.tokenSecret);
        EXPECT_EQ(credential.signingKey(), c.expected);
    }
}

TEST(TQCredential, KeepsItsOwnCopyAndClearsOnAbsent) {
    TQCredential credential;
    std::string secret = "first";
    credential.setConsumerSecret(secret);
    // Altering the caller's string after the set would show through if the credential only
    // referred to it.
    secret[0] = 'X';
    EXPECT_EQ(credential.consumerSecret(), "first");
    credential.setConsumerSecret(std::nullopt);
    EXPECT_EQ(credential.consumerSecret(), std::nullopt);
}

}  // namespace
}  // namespace tqoauth
