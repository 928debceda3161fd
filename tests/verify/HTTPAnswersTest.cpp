// The HTTP answers of a verification: the status of each verdict, the challenge of a 401.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tqoauth {
namespace {

using V = TQVerification;

// RFC 5849 section 3.2: 400 for a request that is no valid OAuth request, 401 for credentials
// that do not hold; 503 for a server that cannot check them now.
TEST(HttpStatusFor, AnswersEachVerdictWithItsStatus) {
    const struct {
        V verdict;
        int status;
    } kCases[] = {
        {V::Accepted, 200},
        {V::BadSyntax, 400},
        {V::MissingParameter, 400},
        {V::DuplicateParameter, 400},
        {V::UnknownConsumer, 401},
        {V::UnknownToken, 401},
        {V::UnsupportedMethod, 400},
        {V::BadVersion, 400},
        {V::StaleTimestamp, 401},
        {V::ReplayedNonce, 401},
        {V::BadSignature, 401},
        {V::BadBodyHash, 401},
        {V::NonceStoreUnavailable, 503},
        {V::NoCredentials, 401},
    };
    ASSERT_EQ(std::size(kCases), static_cast<std::size_t>(V::NoCredentials) + 1);
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(verificationText(c.verdict)));
        EXPECT_EQ(httpStatusFor(c.verdict), c.status);
    }
    EXPECT_EQ(httpStatusFor(static_cast<V>(static_cast<std::int32_t>(V::NoCredentials) + 1)), 401);
}

TEST(VerificationText, NamesEachVerdictOnce) {
    EXPECT_EQ(verificationText(V::NoCredentials), "no credentials");
    EXPECT_EQ(static_cast<std::int32_t>(V::NoCredentials), 13);  // appended after the others
    std::set<std::string_view> texts;
    for (std::int32_t v = 0; v <= static_cast<std::int32_t>(V::NoCredentials); ++v) {
        const std::string_view text = verificationText(static_cast<V>(v));
        EXPECT_FALSE(text.empty()) << v;
        EXPECT_TRUE(texts.insert(text).second) << text;
    }
    EXPECT_EQ(verificationText(static_cast<V>(14)), "");
}

// RFC 7230 section 3.2.6: a quoted-string holds tab, space, visible bytes and obs-text, and
// `"` and `\` as quoted-pairs.
TEST(WwwAuthenticateChallenge, QuotesTheRealm) {
    const struct {
        const char* name;
        std::string realm;
        std::string expected;
    } kCases[] = {
        {"plain", "Photos", R"(OAuth realm="Photos")"},
        {"empty", "", R"(OAuth realm="")"},
        {"a URL", "http://photos.example.net/", R"(OAuth realm="http://photos.example.net/")"},
        {"a quote", R"(say "hi")", R"(OAuth realm="say \"hi\"")"},
        {"a backslash", R"(a\b)", R"(OAuth realm="a\\b")"},
        {"an escaped quote written out", R"(\")", R"(OAuth realm="\\\"")"},
        {"a quote last, which would end the string", "x\"", R"(OAuth realm="x\"")"},
        {"a tab and spaces", "a\t b", "OAuth realm=\"a\t b\""},
        {"UTF-8, as obs-text", "caf\xC3\xA9", "OAuth realm=\"caf\xC3\xA9\""},
        // A CR LF would end the header and let the realm write one of its own.
        {"header injection", "x\r\nSet-Cookie: a=b", R"(OAuth realm="xSet-Cookie: a=b")"},
        {"a lone LF", "x\ny", R"(OAuth realm="xy")"},
        {"NUL, unit separator and DEL",
         std::string("a\0b\x1f"
                     "c\x7f",
                     6),
         R"(OAuth realm="abc")"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wwwAuthenticateChallenge(c.realm), c.expected);
    }
}

// Every byte once: read back as a quoted-string, the realm is what was given but for the
// control bytes, and no byte a header cannot hold is written.
TEST(WwwAuthenticateChallenge, ReadsBackAsTheRealmWithoutControlBytes) {
    std::string realm;
    std::string kept;
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        realm += c;
        if ((byte >= 0x20 && byte != 0x7f) || c == '\t') kept += c;
    }
    const std::string challenge = wwwAuthenticateChallenge(realm);
    const std::string start = "OAuth realm=\"";
    ASSERT_EQ(challenge.compare(0, start.size(), start), 0) << challenge;
    ASSERT_EQ(challenge.back(), '"');
    std::string read;
    for (std::size_t i = start.size(); i + 1 < challenge.size(); ++i) {
        const auto byte = static_cast<unsigned char>(challenge[i]);
        ASSERT_TRUE(byte >= 0x20 ? byte != 0x7f : byte == '\t') << "byte " << int(byte);
        ASSERT_NE(challenge[i], '"') << "an unescaped quote at " << i;
        if (challenge[i] == '\\') ++i;
        read += challenge[i];
    }
    EXPECT_EQ(read, kept);
}

}  // namespace
}  // namespace tqoauth
