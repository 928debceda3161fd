// What verifyRequest tells beside the verdict: the parameters as far as the checks read them,
// the facts of each refusal, the base string of a bad signature, and never a secret.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vectors/Keys.h"

namespace tqoauth {
namespace {

constexpr std::int64_t kNow = 1700000000;
constexpr const char* kConsumerSecret = "kd94hf93k423kf44";
constexpr const char* kTokenSecret = "pfkkdhi9sl3r4s00";

// The photos client of OAuth Core 1.0 appendix A; "bare", a client the lookup gives no secret
// at all; "rsa", a client with an RSA public key; the empty token "", with a secret of its own.
TQSecretLookup lookup() {
    return [](std::string_view consumer, TextView token) -> std::optional<TQVerifierSecrets> {
        if (consumer == "bare") return TQVerifierSecrets{};
        if (consumer == "rsa") {
            return TQVerifierSecrets{std::nullopt, std::nullopt,
                                     vectors::testKey("rsa2048-public.pem")};
        }
        if (consumer != "dpf43f3p2l4k3l03") return std::nullopt;
        if (!token) return TQVerifierSecrets{kConsumerSecret, std::nullopt, std::nullopt};
        if (*token == "") return TQVerifierSecrets{kConsumerSecret, "empty", std::nullopt};
        if (*token != "nnch734d00sl2jdk") return std::nullopt;
        return TQVerifierSecrets{kConsumerSecret, kTokenSecret, std::nullopt};
    };
}

TQRequestVerifier verifier(std::shared_ptr<TQNonceStore> store = makeMemoryNonceStore()) {
    TQRequestVerifier verifier(lookup(), std::move(store));
    verifier.setClock([] { return kNow; });
    return verifier;
}

URLRequest withHeader(const std::string& header,
                      const char* url = "https://photos.example.net/photos") {
    URLRequest request(URL::parse(url));
    request.setHeaderField("Authorization", header);
    return request;
}

// PLAINTEXT signs with the key itself, consumer secret "&" token secret, each encoded (RFC 5849
// section 3.4.4): these requests are signed without any code of ours.
const std::string kPlainText =
    R"(OAuth realm="Photos", oauth_consumer_key="dpf43f3p2l4k3l03", oauth_token="nnch734d00sl2jdk", )"
    R"(oauth_signature_method="PLAINTEXT", oauth_timestamp="1700000000", oauth_nonce="n1", )"
    R"(oauth_signature="kd94hf93k423kf44%26pfkkdhi9sl3r4s00")";

// HMAC-SHA1 with a forged signature, so that every check before the signature's holds.
std::string hmac(const std::string& more = "", const std::string& consumer = "dpf43f3p2l4k3l03",
                 const std::string& timestamp = "1700000000") {
    return R"(OAuth oauth_consumer_key=")" + consumer +
           R"(", oauth_signature_method="HMAC-SHA1", oauth_timestamp=")" + timestamp +
           R"(", oauth_nonce="n", oauth_signature="x")" + more;
}

TEST(VerifyRequest, TellsWhoWasAuthenticated) {
    const TQVerificationResult result = verifier().verifyRequest(withHeader(kPlainText));
    EXPECT_EQ(result.verdict, TQVerification::Accepted) << result.detail;
    EXPECT_EQ(result.consumerKey, "dpf43f3p2l4k3l03");
    EXPECT_EQ(result.token, "nnch734d00sl2jdk");
    EXPECT_EQ(result.realm, "Photos");
    EXPECT_EQ(result.timestamp, kNow);
    EXPECT_EQ(result.nonce, "n1");
    EXPECT_EQ(result.signatureMethod, "PLAINTEXT");
    EXPECT_EQ(result.detail, "");
    // PLAINTEXT signs no base string, but the verifier rebuilt one all the same (RFC 5849
    // section 3.4.1; realm is not signed).
    EXPECT_EQ(
        result.baseString,
        "GET&https%3A%2F%2Fphotos.example.net%2Fphotos&oauth_consumer_key%3Ddpf43f3p2l4k3l03"
        "%26oauth_nonce%3Dn1%26oauth_signature_method%3DPLAINTEXT%26oauth_timestamp%3D1700000000"
        "%26oauth_token%3Dnnch734d00sl2jdk");
}

// No oauth_token is no token; oauth_token="" is the empty token, looked up as "" and signed
// with its own secret.
TEST(VerifyRequest, TellsNoTokenFromTheEmptyToken) {
    const struct {
        const char* name;
        std::string header;
        Text token;
    } kCases[] = {
        {"no token",
         R"(OAuth oauth_consumer_key="dpf43f3p2l4k3l03", oauth_signature_method="PLAINTEXT", )"
         R"(oauth_signature="kd94hf93k423kf44%26")",
         std::nullopt},
        {"the empty token",
         R"(OAuth oauth_consumer_key="dpf43f3p2l4k3l03", oauth_token="", )"
         R"(oauth_signature_method="PLAINTEXT", oauth_signature="kd94hf93k423kf44%26empty")",
         ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const TQVerificationResult result = verifier().verifyRequest(withHeader(c.header));
        EXPECT_EQ(result.verdict, TQVerification::Accepted) << result.detail;
        EXPECT_EQ(result.token, c.token);
        EXPECT_EQ(result.realm, std::nullopt);
        EXPECT_EQ(result.timestamp, 0);
        EXPECT_EQ(result.nonce, "");
    }
}

// A request without any protocol parameter asks for credentials (401 with a challenge); one
// with some is a bad request (400).
TEST(VerifyRequest, TellsARequestWithoutCredentialsFromOneMissingSome) {
    const auto request = [](const char* url, Text header, const char* contentType, Data body) {
        URLRequest r(URL::parse(url));
        r.setHeaderField("Authorization", std::move(header));
        r.setHeaderField("Content-Type", contentType);
        r.setBody(std::move(body));
        if (body) r.setMethod("POST");
        return r;
    };
    const char* const kURL = "https://photos.example.net/photos";
    const char* const kForm = "application/x-www-form-urlencoded";
    const struct {
        const char* name;
        URLRequest request;
        TQVerification expected;
    } kCases[] = {
        {"nothing", request(kURL, std::nullopt, nullptr, std::nullopt),
         TQVerification::NoCredentials},
        {"another scheme", request(kURL, "Basic dXNlcjpwYXNz", nullptr, std::nullopt),
         TQVerification::NoCredentials},
        {"a bearer token", request(kURL, "Bearer abc", nullptr, std::nullopt),
         TQVerification::NoCredentials},
        {"a query of other names",
         request("https://h.example/p?xoauth_nonce=1&a=oauth_nonce", std::nullopt, nullptr,
                 std::nullopt),
         TQVerification::NoCredentials},
        {"oauth_ in a body that is no form",
         request(kURL, std::nullopt, "text/plain", std::string("oauth_consumer_key=x")),
         TQVerification::NoCredentials},
        {"oauth_ in a form body", request(kURL, std::nullopt, kForm, std::string("oauth_nonce=x")),
         TQVerification::MissingParameter},
        {"oauth_ in the query",
         request("https://h.example/p?oauth_consumer_key=x", std::nullopt, nullptr, std::nullopt),
         TQVerification::MissingParameter},
        {"any oauth_ name in the query",
         request("https://h.example/p?oauth_x=1", std::nullopt, nullptr, std::nullopt),
         TQVerification::MissingParameter},
        {"another scheme, oauth_ in the query",
         request("https://h.example/p?oauth_nonce=1", "Basic dXNlcjpwYXNz", nullptr, std::nullopt),
         TQVerification::MissingParameter},
        {"the OAuth scheme alone", request(kURL, "OAuth", nullptr, std::nullopt),
         TQVerification::MissingParameter},
        {"the OAuth scheme with a realm alone",
         request(kURL, R"(OAuth realm="Photos")", nullptr, std::nullopt),
         TQVerification::MissingParameter},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const TQVerificationResult result = verifier().verifyRequest(c.request);
        EXPECT_EQ(result.verdict, c.expected);
        EXPECT_EQ(verifier().verify(c.request), c.expected);
        if (c.expected == TQVerification::NoCredentials) {
            EXPECT_EQ(result.detail,
                      "the request carries no OAuth protocol parameters (no Authorization header "
                      "of the OAuth scheme, no oauth_ parameter in the query or a form body)");
        }
    }
}

// What each refusal says, and the fields it has read by then.
struct Refusal {
    const char* name;
    URLRequest request;
    TQVerification verdict;
    std::vector<std::string> detail;  // each a part of the sentence
    std::string consumerKey;
    Text token;
    std::int64_t timestamp;
};

TEST(VerifyRequest, SaysTheFactsOfEachRefusal) {
    const std::string kTimes = ", oauth_nonce=\"b\", oauth_nonce=\"c\"";
    URLRequest twoPlaces = withHeader(hmac(), "https://photos.example.net/photos?oauth_nonce=m");
    URLRequest relative = withHeader(hmac(), "/photos?size=original");
    URLRequest noURL = withHeader(hmac());
    noURL.setURL(std::nullopt);
    URLRequest passwordInURL = withHeader(hmac(), "//user:hunter2@photos.example.net/photos");
    URLRequest queryAndBody(URL::parse("https://photos.example.net/photos?oauth_nonce=m"));
    queryAndBody.setMethod("POST");
    queryAndBody.setHeaderField("Content-Type", "application/x-www-form-urlencoded");
    queryAndBody.setBody(std::string("oauth_consumer_key=c"));
    const Refusal kCases[] = {
        {"a malformed header",
         withHeader(R"(OAuth oauth_nonce="a)"),
         TQVerification::BadSyntax,
         {"the Authorization header of the OAuth scheme is malformed"},
         "",
         std::nullopt,
         0},
        {"two places",
         twoPlaces,
         TQVerification::BadSyntax,
         {"protocol parameters stand in more than one place, the Authorization header and the "
          "query"},
         "",
         std::nullopt,
         0},
        {"the query and the form body",
         queryAndBody,
         TQVerification::BadSyntax,
         {"protocol parameters stand in more than one place, the query and the form body"},
         "",
         std::nullopt,
         0},
        {"a name twice",
         withHeader(hmac(R"(, oauth_nonce="m")")),
         TQVerification::DuplicateParameter,
         {"the parameter \"oauth_nonce\" appears twice"},
         "",
         std::nullopt,
         0},
        {"a name three times",
         withHeader(hmac(kTimes)),
         TQVerification::DuplicateParameter,
         {"the parameter \"oauth_nonce\" appears 3 times"},
         "",
         std::nullopt,
         0},
        {"another name twice",
         withHeader(hmac(R"(, oauth_x="1", oauth_x="2")")),
         TQVerification::DuplicateParameter,
         {"the parameter \"oauth_x\" appears twice"},
         "",
         std::nullopt,
         0},
        {"no consumer key",
         withHeader(R"(OAuth oauth_signature_method="PLAINTEXT", oauth_signature="x")"),
         TQVerification::MissingParameter,
         {"oauth_consumer_key is missing"},
         "",
         std::nullopt,
         0},
        {"no signature method",
         withHeader(R"(OAuth oauth_consumer_key="c", oauth_signature="x")"),
         TQVerification::MissingParameter,
         {"oauth_signature_method is missing"},
         "c",
         std::nullopt,
         0},
        {"no signature",
         withHeader(R"(OAuth oauth_consumer_key="c", oauth_signature_method="PLAINTEXT")"),
         TQVerification::MissingParameter,
         {"oauth_signature is missing"},
         "c",
         std::nullopt,
         0},
        {"no timestamp for HMAC",
         withHeader(
             R"(OAuth oauth_consumer_key="c", oauth_token="t", oauth_signature_method="HMAC-SHA1", oauth_nonce="n", oauth_signature="x")"),
         TQVerification::MissingParameter,
         {"oauth_timestamp is missing, which the signature method \"HMAC-SHA1\" requires"},
         "c",
         "t",
         0},
        {"no nonce for RSA",
         withHeader(
             R"(OAuth oauth_consumer_key="c", oauth_signature_method="RSA-SHA256", oauth_timestamp="5", oauth_signature="x")"),
         TQVerification::MissingParameter,
         {"oauth_nonce is missing, which the signature method \"RSA-SHA256\" requires"},
         "c",
         std::nullopt,
         5},
        {"version 2.0",
         withHeader(hmac(R"(, oauth_version="2.0")")),
         TQVerification::BadVersion,
         {"oauth_version is \"2.0\", not \"1.0\""},
         "dpf43f3p2l4k3l03",
         std::nullopt,
         kNow},
        {"an unknown method",
         withHeader(
             R"(OAuth oauth_consumer_key="c", oauth_signature_method="MD5", oauth_timestamp="1", oauth_nonce="n", oauth_signature="x")"),
         TQVerification::UnsupportedMethod,
         {"the signature method \"MD5\" is none of those the verifier has (HMAC-SHA1, ",
          "PLAINTEXT"},
         "c",
         std::nullopt,
         1},
        {"an unknown consumer",
         withHeader(hmac("", "someone")),
         TQVerification::UnknownConsumer,
         {"the lookup knows no consumer key \"someone\""},
         "someone",
         std::nullopt,
         kNow},
        {"an unknown consumer with a token",
         withHeader(hmac(R"(, oauth_token="nnch734d00sl2jdk")", "someone")),
         TQVerification::UnknownConsumer,
         {"the lookup knows no consumer key \"someone\""},
         "someone",
         "nnch734d00sl2jdk",
         kNow},
        {"an unknown token",
         withHeader(hmac(R"(, oauth_token="stolen")")),
         TQVerification::UnknownToken,
         {"the lookup knows no token \"stolen\" for the consumer key \"dpf43f3p2l4k3l03\""},
         "dpf43f3p2l4k3l03",
         "stolen",
         kNow},
        {"a timestamp before the window",
         withHeader(hmac("", "dpf43f3p2l4k3l03", "1699999000")),
         TQVerification::StaleTimestamp,
         {"oauth_timestamp 1699999000 is 1000 s from the server's time 1700000000, outside the "
          "window of 300 s"},
         "dpf43f3p2l4k3l03",
         std::nullopt,
         1699999000},
        {"a timestamp one past the window",
         withHeader(hmac("", "dpf43f3p2l4k3l03", "1700000301")),
         TQVerification::StaleTimestamp,
         {"oauth_timestamp 1700000301 is 301 s from the server's time 1700000000"},
         "dpf43f3p2l4k3l03",
         std::nullopt,
         1700000301},
        {"the largest timestamp",
         withHeader(hmac("", "dpf43f3p2l4k3l03", "9223372036854775807")),
         TQVerification::StaleTimestamp,
         {"oauth_timestamp 9223372036854775807 is 9223372035154775807 s from"},
         "dpf43f3p2l4k3l03",
         std::nullopt,
         9223372036854775807},
        {"a timestamp that is no number",
         withHeader(hmac("", "dpf43f3p2l4k3l03", "17e8")),
         TQVerification::StaleTimestamp,
         {"oauth_timestamp \"17e8\" is no number of seconds"},
         "dpf43f3p2l4k3l03",
         std::nullopt,
         0},
        {"a relative URL",
         relative,
         TQVerification::BadSyntax,
         {"the request's URL is not absolute: \"/photos?size=original\" names no scheme and host"},
         "dpf43f3p2l4k3l03",
         std::nullopt,
         kNow},
        {"no URL",
         noURL,
         TQVerification::BadSyntax,
         {"the request's URL is not absolute: the request has none"},
         "dpf43f3p2l4k3l03",
         std::nullopt,
         kNow},
        {"a URL with an empty host",
         withHeader(hmac(), "https:///photos"),
         TQVerification::BadSyntax,
         {"the request's URL is not absolute: \"https:///photos\" names no host"},
         "dpf43f3p2l4k3l03",
         std::nullopt,
         kNow},
        {"a bad RSA signature",
         withHeader(
             R"(OAuth oauth_consumer_key="rsa", oauth_signature_method="RSA-SHA1", oauth_timestamp="1700000000", oauth_nonce="n", oauth_signature="eA==")"),
         TQVerification::BadSignature,
         {"the RSA-SHA1 signature does not verify with the RSA public key the lookup gave for the "
          "base string the verifier rebuilt"},
         "rsa",
         std::nullopt,
         kNow},
        {"a URL without scheme, with a password",
         passwordInURL,
         TQVerification::BadSyntax,
         {"the request's URL is not absolute: \"//photos.example.net/photos\" names no scheme"},
         "dpf43f3p2l4k3l03",
         std::nullopt,
         kNow},
        {"a bad HMAC signature at the window's edge",
         withHeader(hmac(R"(, oauth_token="nnch734d00sl2jdk")", "dpf43f3p2l4k3l03", "1700000300")),
         TQVerification::BadSignature,
         {"the HMAC-SHA1 signature does not match the base string the verifier rebuilt with the "
          "consumer and token secrets the lookup gave"},
         "dpf43f3p2l4k3l03",
         "nnch734d00sl2jdk",
         1700000300},
        {"a bad HMAC signature without a token",
         withHeader(hmac()),
         TQVerification::BadSignature,
         {"the HMAC-SHA1 signature does not match the base string the verifier rebuilt with the "
          "consumer secret the lookup gave"},
         "dpf43f3p2l4k3l03",
         std::nullopt,
         kNow},
        {"no secrets for HMAC",
         withHeader(hmac(R"(, oauth_token="t")", "bare")),
         TQVerification::BadSignature,
         {"the HMAC-SHA1 signature does not match the base string the verifier rebuilt, and the "
          "lookup gave no consumer secret and no token secret (taken as empty)"},
         "bare",
         "t",
         kNow},
        {"no RSA public key",
         withHeader(
             R"(OAuth oauth_consumer_key="bare", oauth_signature_method="RSA-SHA256", oauth_timestamp="1700000000", oauth_nonce="n", oauth_signature="eA==")"),
         TQVerification::BadSignature,
         {"the RSA-SHA256 signature cannot be checked: the lookup gave no RSA public key for the "
          "consumer key \"bare\""},
         "bare",
         std::nullopt,
         kNow},
        {"a bad PLAINTEXT signature",
         withHeader(
             R"(OAuth oauth_consumer_key="dpf43f3p2l4k3l03", oauth_signature_method="PLAINTEXT", oauth_signature="guess%26")"),
         TQVerification::BadSignature,
         {"the PLAINTEXT signature does not match the consumer secret the lookup gave"},
         "dpf43f3p2l4k3l03",
         std::nullopt,
         0},
    };
    for (const Refusal& c : kCases) {
        SCOPED_TRACE(c.name);
        const TQVerificationResult result = verifier().verifyRequest(c.request);
        EXPECT_EQ(result.verdict, c.verdict);
        EXPECT_EQ(verifier().verify(c.request), c.verdict);
        for (const std::string& part : c.detail) {
            EXPECT_NE(result.detail.find(part), std::string::npos) << result.detail;
        }
        EXPECT_EQ(result.consumerKey, c.consumerKey);
        EXPECT_EQ(result.token, c.token);
        EXPECT_EQ(result.timestamp, c.timestamp);
        const bool checkedTheSignature = c.verdict == TQVerification::BadSignature ||
                                         c.verdict == TQVerification::BadBodyHash ||
                                         c.verdict == TQVerification::ReplayedNonce ||
                                         c.verdict == TQVerification::NonceStoreUnavailable;
        EXPECT_EQ(result.baseString.empty(), !checkedTheSignature) << result.baseString;
        for (const std::string& text : {result.detail, result.baseString}) {
            EXPECT_EQ(text.find(kConsumerSecret), std::string::npos) << text;
            EXPECT_EQ(text.find(kTokenSecret), std::string::npos) << text;
            EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
        }
    }
}

// Client texts quoted in a sentence are escaped and cut: a log line cannot be split or flooded.
TEST(VerifyRequest, QuotesClientTextsEscapedAndShort) {
    URLRequest request(URL::parse(
        "https://photos.example.net/photos?oauth_consumer_key=a%0D%0Ab%22%25%5C%7F%C3%A9~&oauth_"
        "signature_method=HMAC-SHA1&oauth_timestamp=1700000000&oauth_nonce=n&oauth_signature=x"));
    EXPECT_EQ(verifier().verifyRequest(request).detail,
              "the lookup knows no consumer key \"a%0D%0Ab%22%25%5C%7F%C3%A9~\"");
    const std::string kLong(65, 'k');
    EXPECT_EQ(verifier().verifyRequest(withHeader(hmac("", kLong))).detail,
              "the lookup knows no consumer key \"" + kLong.substr(0, 64) + "\"...");
    EXPECT_EQ(verifier().verifyRequest(withHeader(hmac("", kLong.substr(0, 64)))).detail,
              "the lookup knows no consumer key \"" + kLong.substr(0, 64) + "\"");
}

// The body hash is checked after the signature, which covers it: a signed request whose body
// changed afterwards.
TEST(VerifyRequest, SaysWhichBodyTheBodyHashMisses) {
    auto credential = std::make_shared<TQCredential>();
    credential->setConsumerKey("dpf43f3p2l4k3l03");
    credential->setConsumerSecret(kConsumerSecret);
    TQURLRequestSigner signer(credential);
    signer.setSignatureMethod(TQSignatureMethodHMACSHA256);
    signer.setBodyHash(true);
    URLRequest request(URL::parse("https://photos.example.net/photos"));
    request.setMethod("PUT");
    request.setHeaderField("Content-Type", "application/json");
    request.setBody(std::string("{}"));
    URLRequest sent = *signer.signedURLRequestWithRequest(request, std::nullopt, kNow);
    sent.setBody(std::string("{\"a\":1}"));
    const TQVerificationResult changed = verifier().verifyRequest(sent);
    EXPECT_EQ(changed.verdict, TQVerification::BadBodyHash);
    // base64(sha256("{}")), as `printf '{}' | openssl dgst -sha256 -binary | base64` gives it.
    EXPECT_EQ(changed.detail,
              "oauth_body_hash \"RBNvo1WzZ4oRRq0W9+hknpT7T8If536DEMBg9hyq/4o=\" is not the SHA-1 "
              "or the SHA-256 of the body's 7 bytes");

    // On a form, whose body is signed among the parameters, PLAINTEXT signing as RFC 5849 says.
    URLRequest form = withHeader(
        R"(OAuth oauth_consumer_key="dpf43f3p2l4k3l03", oauth_signature_method="PLAINTEXT", )"
        R"(oauth_body_hash="2jmj7l5rSw0yVb/vlWAYkK/YBwk=", oauth_signature="kd94hf93k423kf44%26")");
    form.setMethod("POST");
    form.setHeaderField("Content-Type", "application/x-www-form-urlencoded");
    form.setBody(std::string("a=1"));
    const TQVerificationResult onForm = verifier().verifyRequest(form);
    EXPECT_EQ(onForm.verdict, TQVerification::BadBodyHash);
    EXPECT_EQ(onForm.detail, "oauth_body_hash is sent with a form body, which takes none");
}

TEST(VerifyRequest, SaysWhatANonceWasSeenWith) {
    const TQRequestVerifier once = verifier();
    ASSERT_EQ(once.verify(withHeader(kPlainText)), TQVerification::Accepted);
    const TQVerificationResult again = once.verifyRequest(withHeader(kPlainText));
    EXPECT_EQ(again.verdict, TQVerification::ReplayedNonce);
    EXPECT_EQ(again.detail,
              "the nonce \"n1\" was seen before for the consumer key \"dpf43f3p2l4k3l03\", the "
              "token \"nnch734d00sl2jdk\" and the timestamp 1700000000");
    EXPECT_EQ(again.consumerKey, "dpf43f3p2l4k3l03");
    EXPECT_EQ(again.nonce, "n1");

    const URLRequest untimed = withHeader(
        R"(OAuth oauth_consumer_key="dpf43f3p2l4k3l03", oauth_signature_method="PLAINTEXT", )"
        R"(oauth_nonce="n3", oauth_signature="kd94hf93k423kf44%26")");
    ASSERT_EQ(once.verify(untimed), TQVerification::Accepted);
    EXPECT_EQ(once.verifyRequest(untimed).detail,
              "the nonce \"n3\" was seen before for the consumer key \"dpf43f3p2l4k3l03\"");
}

// The seam between verifier and store: what remember() is handed, and how its failure reads.
struct RecordingStore : TQNonceStore {
    std::optional<bool> insertIfNew(std::string_view, std::int64_t) override { return true; }
    TQNonceAnswer remember(const TQNonceEntry& entry) override {
        entries.push_back({std::string(entry.key), std::string(entry.consumerKey), entry.timestamp,
                           entry.expiresAt, entry.now});
        return answer;
    }
    struct Entry {
        std::string key;
        std::string consumerKey;
        std::int64_t timestamp, expiresAt, now;
    };
    std::vector<Entry> entries;
    TQNonceAnswer answer{true, {}};
};

TEST(VerifyRequest, HandsTheStoreTheNoncesTimesAndTellsItsFailure) {
    const struct {
        const char* name;
        std::string header;
        std::int64_t timestamp;  // the nonce's, or the clock's without one
    } kCases[] = {
        {"a timestamp before the clock", kPlainText, kNow},
        {"no timestamp",
         R"(OAuth oauth_consumer_key="dpf43f3p2l4k3l03", oauth_signature_method="PLAINTEXT", )"
         R"(oauth_nonce="n2", oauth_signature="kd94hf93k423kf44%26")",
         kNow + 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto store = std::make_shared<RecordingStore>();
        TQRequestVerifier late(lookup(), store);
        late.setClock([] { return kNow + 10; });
        late.setTimestampWindow(120);
        EXPECT_EQ(late.verify(withHeader(c.header)), TQVerification::Accepted);
        ASSERT_EQ(store->entries.size(), 1u);
        const RecordingStore::Entry& entry = store->entries[0];
        EXPECT_EQ(entry.key.size(), 64u);
        EXPECT_EQ(entry.consumerKey, "dpf43f3p2l4k3l03");
        EXPECT_EQ(entry.timestamp, c.timestamp);
        EXPECT_EQ(entry.expiresAt, c.timestamp + 120);
        EXPECT_EQ(entry.now, kNow + 10);

        store->answer = {std::nullopt, "READONLY You can't write against a read only replica"};
        const TQVerificationResult down = late.verifyRequest(withHeader(c.header));
        EXPECT_EQ(down.verdict, TQVerification::NonceStoreUnavailable);
        EXPECT_EQ(down.detail,
                  "the nonce store could not answer: READONLY You can't write against a read "
                  "only replica");
        store->answer = {std::nullopt, ""};
        EXPECT_EQ(late.verifyRequest(withHeader(c.header)).detail,
                  "the nonce store could not answer");
        store->answer = {false, ""};
        EXPECT_EQ(late.verifyRequest(withHeader(c.header)).verdict, TQVerification::ReplayedNonce);
    }
}

}  // namespace
}  // namespace tqoauth
