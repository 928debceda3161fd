// The client side of the token flow (RFC 5849 section 2): protocol parameters beyond the
// signer's own, an optional version, where the parameters are sent, and token responses.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>

#include <map>

#include "vectors/Credentials.h"
#include "vectors/Decoding.h"
#include "vectors/Workloads.h"

namespace tqoauth {
namespace {

using vectors::percentDecoded;

// The entries of an "OAuth ..." header, decoded, in order.
std::vector<std::pair<std::string, std::string>> headerEntries(std::string_view header) {
    // Expects text that starts with "OAuth " and holds well-formed name="value" entries. For
    // `a="b", c="d"` the first pass finds equals = 1 and close = 4, takes `b` as the value and
    // drops 7 characters, which leaves `c="d"`.
    std::vector<std::pair<std::string, std::string>> entries;
    header.remove_prefix(std::string_view("OAuth ").size());
    while (!header.empty()) {
        const std::size_t equals = header.find("=\"");
        // The first quote after the opening one ends the value, because a quote inside a value
        // travels as %22. Decoding therefore has to come after the split.
        const std::size_t close = header.find('"', equals + 2);
        entries.emplace_back(percentDecoded(header.substr(0, equals)),
                             percentDecoded(header.substr(equals + 2, close - equals - 2)));
        // The last entry has no comma and space behind it, so close + 3 would run past the end.
        // The clamp empties the view instead, which also ends the loop.
        header.remove_prefix(std::min(header.size(), close + 3));  // past `", `
    }
    return entries;
}

// Looks up a decoded name and returns the value of its first occurrence. The marker for a missing
// name differs from an empty string, so a test can tell an entry that was left out from one sent
// with an empty value.
std::string entry(const std::vector<std::pair<std::string, std::string>>& entries,
                  std::string_view name) {
    for (const auto& [entryName, value] : entries) {
        if (entryName == name) return value;
    }
    return "<no entry>";
}

// RFC 5849 section 1.2, both requests of the token flow, with every value the RFC gives.
struct TokenFlowVector {
    const char* name;
    const char* url;
    // Null for the request that is made before any token exists; flowSigner turns it into an
    // absent value.
    const char* token;
    const char* tokenSecret;
    const char* parameter;
    const char* value;
    const char* nonce;
    Date timestamp;
    // Base64 as the signer returns it, not yet percent-encoded; the header carries the encoded
    // form.
    const char* signature;
};
// The first request asks for temporary credentials and so signs with the consumer secret alone.
// The second signs with the temporary token and its secret and adds the verifier.
const TokenFlowVector kRFC5849Section1_2[] = {
    {"temporary credentials", "https://photos.example.net/initiate", nullptr, nullptr,
     "oauth_callback", "http://printer.example.com/ready", "wIjqoS", 137131200,
     "74KNZJeDHnMBp0EMJ9ZHt/XKycU="},
    {"token credentials", "https://photos.example.net/token", "hh8y41x9cueuliin",
     "hdhd0244k9j7ao03", "oauth_verifier", "hfdp7dh39dks9884", "walatlh", 137131201,
     "gKgrFCywp7rO0OXSjdot/IHF7IU="},
};

// Builds a signer set up as in the RFC's two requests, so that only the nonce, the timestamp and
// the request itself are left for the caller to supply.
TQURLRequestSigner flowSigner(const TokenFlowVector& v, TQParameterNormalization normalization) {
    // The null checks come before any string is made, since building a std::string from a null
    // pointer is undefined.
    auto credential = vectors::makeCredential("dpx95u4j0o4d8s18", "kd24iq12o263ja94",
                                              v.token ? Text(v.token) : std::nullopt,
                                              v.tokenSecret ? Text(v.tokenSecret) : std::nullopt);
    TQURLRequestSigner signer(credential);
    signer.setParameterNormalization(normalization);
    // The version is signed whenever it is sent, and the RFC's requests do not send it. Leaving it
    // on would change both expected signatures.
    signer.setIncludesVersion(false);
    // The realm goes into the header but not into the signed text, so it does not affect the
    // signature.
    signer.setRealm("Photos");
    EXPECT_TRUE(signer.setProtocolParameter(v.parameter, std::string(v.value)));
    return signer;
}

// The method is part of the signature base string, so the RFC's signatures come out only for POST.
URLRequest post(const char* url) {
    URLRequest request(URL::parse(url));
    request.setMethod("POST");
    return request;
}

// Checks each request twice: first with the RFC's nonce against the published signature, then with
// a nonce the signer makes up, by signing again with that nonce.
TEST(TokenFlow, ReproducesRFC5849Section1_2InBothNormalizations) {
    for (const TokenFlowVector& v : kRFC5849Section1_2) {
        for (const auto normalization :
             {TQParameterNormalizationLegacy, TQParameterNormalizationRFC5849}) {
            SCOPED_TRACE(std::string(v.name) + (normalization ? " rfc5849" : " legacy"));
            const TQURLRequestSigner signer = flowSigner(v, normalization);
            const TQSigningResult result =
                signer.signingResultForRequest(post(v.url), std::nullopt, v.timestamp, v.nonce);
            // This is the raw Base64 text. The header comparison below can use the same constant
            // because headerEntries has already decoded the entry.
            EXPECT_EQ(result.signature, v.signature);
            ASSERT_NE(result.request, std::nullopt);
            const auto entries = headerEntries(*result.request->headerField("Authorization"));
            EXPECT_EQ(entries.front().first, "realm");
            EXPECT_EQ(entry(entries, "oauth_signature"), v.signature);
            EXPECT_EQ(entry(entries, v.parameter), v.value);
            EXPECT_EQ(entry(entries, "oauth_version"), "<no entry>");
            EXPECT_EQ(entries.back().first, v.parameter);  // after the signer's own entries

            // The everyday call: its fresh nonce, read back from the header, signs the same.
            const std::optional<URLRequest> signed_ =
                signer.signedURLRequestWithRequest(post(v.url), std::nullopt, v.timestamp);
            ASSERT_NE(signed_, std::nullopt);
            const auto sent = headerEntries(*signed_->headerField("Authorization"));
            EXPECT_EQ(entry(sent, v.parameter), v.value);
            // The URL, method, credential and timestamp are unchanged, and HMAC-SHA1 takes no
            // random input. With the nonce fed back in, the signature must therefore come out
            // identical.
            EXPECT_EQ(signer
                          .signingResultForRequest(post(v.url), std::nullopt, v.timestamp,
                                                   entry(sent, "oauth_nonce"))
                          .signature,
                      entry(sent, "oauth_signature"));
        }
    }
}

TEST(TokenFlow, AdditionalParametersAreEncodedPiecesInBothNormalizations) {
    // A callback with reserved characters signs as "oauth_callback=" and its encoding.
    for (const auto normalization :
         {TQParameterNormalizationLegacy, TQParameterNormalizationRFC5849}) {
        SCOPED_TRACE(normalization);
        TQURLRequestSigner signer(vectors::shortCredential(false));
        signer.setParameterNormalization(normalization);
        // The `&` and `=` inside the callback must become %26 and %3D. Left bare, `b=x y` would
        // read as a separate parameter.
        ASSERT_TRUE(signer.setCallback("https://c.example/cb?a=1&b=x y"));
        ASSERT_TRUE(signer.setProtocolParameter("xoauth_scope", "read write"));
        const TQSigningResult result = signer.signingResultForRequest(
            URLRequest(URL::parse("https://ex.com/p")), std::nullopt, 1, "n");
        // Here the pieces are sorted by name, so the callback leads and xoauth_scope comes last. A
        // space is written as %20, not as a plus sign.
        EXPECT_EQ(result.normalizedParameters,
                  "oauth_callback=https%3A%2F%2Fc.example%2Fcb%3Fa%3D1%26b%3Dx%20y&"
                  "oauth_consumer_key=ck&oauth_nonce=n&oauth_signature_method=HMAC-SHA1&"
                  "oauth_timestamp=1&oauth_version=1.0&xoauth_scope=read%20write");
        // The header does not sort: additional parameters follow oauth_version in the order they
        // were set, with the same encoding as in the signed text.
        EXPECT_NE(result.request->headerField("Authorization")
                      ->find("oauth_version=\"1.0\", "
                             "oauth_callback=\"https%3A%2F%2Fc.example%2Fcb%3Fa%3D1%26b%3Dx%20y\", "
                             "xoauth_scope=\"read%20write\""),
                  std::string::npos);
    }
}

TEST(TokenFlow, SetterRefusesNamesThatAreNotAdditionalParameters) {
    TQURLRequestSigner signer(vectors::shortCredential(false));
    ASSERT_TRUE(signer.setProtocolParameter("oauth_session_handle", "h1"));
    // Covers the names the signer writes itself, the realm, a name without a prefix, both prefixes
    // with nothing after them, a prefix in the wrong case, the empty name and a prefix that is not
    // at the start.
    for (const char* name :
         {"oauth_consumer_key", "oauth_signature_method", "oauth_timestamp", "oauth_nonce",
          "oauth_version", "oauth_token", "oauth_signature", "realm", "callback", "oauth_",
          "xoauth_", "OAuth_callback", "", "x_oauth_a"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(signer.setProtocolParameter(name, "v"));
        // Removal is refused for these names too, so false means that the name is not allowed, not
        // that there was nothing to remove.
        EXPECT_FALSE(signer.setProtocolParameter(name, std::nullopt));
    }
    // None of the refused calls may have touched the one parameter that was set before them.
    const std::vector<std::pair<std::string, std::string>> only = {{"oauth_session_handle", "h1"}};
    EXPECT_EQ(signer.additionalProtocolParameters(), only);

    // Replacing keeps the place, removing takes it out, absent names stay absent.
    ASSERT_TRUE(signer.setVerifier("v1"));
    ASSERT_TRUE(signer.setProtocolParameter("oauth_session_handle", "h2"));
    const std::vector<std::pair<std::string, std::string>> replaced = {
        {"oauth_session_handle", "h2"}, {"oauth_verifier", "v1"}};
    EXPECT_EQ(signer.additionalProtocolParameters(), replaced);
    ASSERT_TRUE(signer.setProtocolParameter("oauth_session_handle", std::nullopt));
    EXPECT_EQ(signer.protocolParameter("oauth_session_handle"), std::nullopt);
    EXPECT_EQ(signer.protocolParameter("oauth_verifier"), "v1");
    ASSERT_TRUE(signer.setVerifier(std::nullopt));
    EXPECT_TRUE(signer.additionalProtocolParameters().empty());
}

// Uses a request that already has a query, a fragment and a form body, so each placement has
// existing content to preserve and to join on to.
TEST(TokenFlow, PlacementsSendTheSameSignatureElsewhere) {
    URLRequest form(URL::parse("https://ex.com/p?q=1#frag"));
    form.setMethod("POST");
    form.setHeaderField("Content-Type", "application/x-www-form-urlencoded");
    form.setBody(std::string("a=1"));

    TQURLRequestSigner signer(vectors::shortCredential(true));
    signer.setCallback("oob");
    const TQSigningResult inHeader = signer.signingResultForRequest(form, std::nullopt, 1, "n");
    // The entries stand in the same order as in the header. The signature is encoded here because
    // Base64 can contain `+`, `/` and `=`, which have meanings of their own in a query or form
    // body.
    const std::string sent =
        "oauth_nonce=n&oauth_signature_method=HMAC-SHA1&oauth_timestamp=1&"
        "oauth_consumer_key=ck&oauth_token=tk&oauth_signature=" +
        *urlEncodedString(inHeader.signature) + "&oauth_version=1.0&oauth_callback=oob";

    signer.setParameterPlacement(TQParameterPlacementQuery);
    const TQSigningResult inQuery = signer.signingResultForRequest(form, std::nullopt, 1, "n");
    EXPECT_EQ(inQuery.signature, inHeader.signature);
    ASSERT_NE(inQuery.request, std::nullopt);
    // The parameters join the existing query with `&` and stay ahead of the fragment, which is not
    // sent to a server.
    EXPECT_EQ(inQuery.request->url()->absoluteText(), "https://ex.com/p?q=1&" + sent + "#frag");
    EXPECT_EQ(inQuery.request->body(), form.body());
    // Equal header fields also mean that no Authorization header is added when the parameters
    // travel elsewhere.
    EXPECT_EQ(inQuery.request->headerFields(), form.headerFields());

    signer.setParameterPlacement(TQParameterPlacementBody);
    const TQSigningResult inBody = signer.signingResultForRequest(form, std::nullopt, 1, "n");
    EXPECT_EQ(inBody.signature, inHeader.signature);
    ASSERT_NE(inBody.request, std::nullopt);
    // The signature covers the form as it was given plus the protocol parameters, so appending
    // them to the body afterwards leaves it equal to the header variant.
    EXPECT_EQ(inBody.request->body(), "a=1&" + sent);
    EXPECT_EQ(inBody.request->url(), form.url());
    EXPECT_EQ(inBody.request->headerFields(), form.headerFields());
}

TEST(TokenFlow, BodyPlacementRefusesRequestsWithoutAFormBody) {
    TQURLRequestSigner signer(vectors::shortCredential(false));
    signer.setParameterPlacement(TQParameterPlacementBody);
    struct Case {
        const char* name;
        const char* contentType;
    };
    const Case kCases[] = {
        {"no content type", nullptr},
        {"JSON", "application/json"},
        {"multipart", "multipart/form-data; boundary=b"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        URLRequest request(URL::parse("https://ex.com/p"));
        request.setMethod("POST");
        if (c.contentType) request.setHeaderField("Content-Type", std::string(c.contentType));
        request.setBody(std::string("{}"));
        // A copy to compare with after both calls, which shows that a refusal leaves the caller's
        // request as it was.
        const URLRequest before = request;
        const TQSigningResult result =
            signer.signingResultForRequest(request, std::nullopt, 1, "n");
        EXPECT_EQ(result.request, std::nullopt);
        ASSERT_NE(result.error, std::nullopt);
        EXPECT_NE(result.error->find("body placement"), std::string::npos);
        // This call has no place for a reason: it only returns nothing, where
        // signingResultForRequest also fills in the error.
        EXPECT_EQ(signer.signedURLRequestWithRequest(request), std::nullopt);
        EXPECT_EQ(request, before);
    }
    signer.setParameterPlacement(TQParameterPlacementQuery);
    // Without a URL there is no query to append to, so this is reported as an error too.
    EXPECT_NE(signer.signingResultForRequest(URLRequest(), std::nullopt, 1, "n").error,
              std::nullopt);
    // A number outside the known placements must give an error and not fall back to one of them.
    signer.setParameterPlacement(static_cast<TQParameterPlacement>(7));
    EXPECT_NE(signer
                  .signingResultForRequest(URLRequest(URL::parse("https://ex.com/")), std::nullopt,
                                           1, "n")
                  .error,
              std::nullopt);
}

TEST(TokenFlow, VersionCanBeLeftOut) {
    TQURLRequestSigner signer(vectors::shortCredential(false));
    signer.setIncludesVersion(false);
    const TQSigningResult result = signer.signingResultForRequest(
        URLRequest(URL::parse("https://ex.com/")), std::nullopt, 1, "n");
    EXPECT_EQ(result.normalizedParameters,
              "oauth_consumer_key=ck&oauth_nonce=n&oauth_signature_method=HMAC-SHA1&"
              "oauth_timestamp=1");
    EXPECT_EQ(result.request->headerField("Authorization")->find("oauth_version"),
              std::string::npos);
    // Four remain: consumer key, signature method, timestamp and nonce. This credential has no
    // token, and the version is switched off.
    EXPECT_EQ(signer.oauthParametersWithNonce("n", "1").size(), 4u);
}

TEST(ParseTokenResponse, ReadsTokenSecretConfirmationAndTheRest) {
    // RFC 5849 section 1.2: the token credentials of the photos example.
    std::string error;
    const auto photos = parseTokenResponse(
        "oauth_token=nnpp935s01sl7vtp&oauth_token_secret=pfsferu6ol9j7j98", &error);
    ASSERT_NE(photos, std::nullopt) << error;
    EXPECT_EQ(photos->token, "nnpp935s01sl7vtp");
    EXPECT_EQ(photos->tokenSecret, "pfsferu6ol9j7j98");
    EXPECT_FALSE(photos->callbackConfirmed);

    // Form decoding turns `%2B` into a plus and a bare `+` into a space. An empty secret counts as
    // present, the empty pair in `&&` is skipped, and `flag` without an equals sign is a name with
    // an empty value.
    const auto temporary = parseTokenResponse(
        "oauth_token=a%2Bb+c&oauth_token_secret=&oauth_callback_confirmed=true&user_id=7&&"
        "screen_name=caf%C3%A9&flag");
    ASSERT_NE(temporary, std::nullopt);
    EXPECT_EQ(temporary->token, "a+b c");
    EXPECT_EQ(temporary->tokenSecret, "");
    EXPECT_TRUE(temporary->callbackConfirmed);
    // The remaining pairs keep the order of the response, without the token, the secret and the
    // confirmation.
    const std::vector<std::pair<std::string, std::string>> others = {
        {"user_id", "7"}, {"screen_name", "caf\xC3\xA9"}, {"flag", ""}};
    EXPECT_EQ(temporary->otherParameters, others);
    // Only the text `true` is shown to confirm; `1` leaves the flag false, yet the response is
    // still accepted.
    EXPECT_FALSE(parseTokenResponse("oauth_token=a&oauth_token_secret=b&oauth_callback_confirmed=1")
                     ->callbackConfirmed);
}

TEST(ParseTokenResponse, RefusesBadResponsesWithAReason) {
    struct Case {
        const char* name;
        std::string body;
        const char* reason;
    };
    // Reasons are matched as parts of the error text. The error page contains neither `&` nor `=`,
    // so it reads as one pair with an unknown name and fails for want of a token. A pair such as
    // `=x` is refused, unlike an entirely empty one.
    const Case kCases[] = {
        {"empty", "", "no oauth_token"},
        {"no token", "oauth_token_secret=s", "no oauth_token"},
        {"no secret", "oauth_token=t", "no oauth_token_secret"},
        {"bad escape", "oauth_token=%zz&oauth_token_secret=s", "escape"},
        {"truncated escape", "oauth_token=t&oauth_token_secret=s%4", "escape"},
        {"repeated name", "oauth_token=t&oauth_token=u&oauth_token_secret=s", "repeats"},
        {"pair without a name", "oauth_token=t&oauth_token_secret=s&=x", "no name"},
        {"an error page", "<html>Unauthorized</html>", "no oauth_token"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(parseTokenResponse(c.body, &error), std::nullopt);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(parseTokenResponse(c.body), std::nullopt);  // no error text asked for
    }
}

// Among many pairs, a repeated name is found however far it lies from its first use, names
// are compared decoded and case-sensitive, and the first fault in the answer is the one named.
TEST(ParseTokenResponse, FindsTheFirstRepeatedNameAmongManyPairs) {
    constexpr std::size_t kExtra = 100000;
    const std::string body = workloads::tokenResponseBody(kExtra);
    const auto all = parseTokenResponse(body);
    ASSERT_NE(all, std::nullopt);
    EXPECT_EQ(all->token, workloads::kToken);
    ASSERT_EQ(all->otherParameters.size(), kExtra);
    // Samples the first, middle and last pair, which would expose a lost, shifted or reordered
    // entry.
    for (const std::size_t pair : {std::size_t{0}, kExtra / 2, kExtra - 1}) {
        SCOPED_TRACE(pair);
        const std::string suffix = std::to_string(pair);
        EXPECT_EQ(all->otherParameters[pair], std::make_pair("p" + suffix, "v" + suffix));
    }

    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> error;  // absent: accepted
    };
    // Pairs are counted from 1. The body holds the token, the secret and kExtra others, so the
    // first pair appended to it is number 100003.
    const std::string last = "pair " + std::to_string(kExtra + 3);
    // With `p5=a` put in front, the token and secret become pairs 2 and 3 and p0 becomes pair 4,
    // so the second p5 is pair 9. `p%31` decodes to p1. Where two faults are appended, the
    // expected number is that of the earlier one.
    const Case kCases[] = {
        {"the first pair repeated last", body + "&oauth_token=x",
         last + " repeats an earlier name"},
        {"an early pair repeated last", body + "&p0=x", last + " repeats an earlier name"},
        {"a late pair repeated at once", body + "&p99999=x", last + " repeats an earlier name"},
        {"a repeat in the middle", "p5=a&" + body, "pair 9 repeats an earlier name"},
        {"a repeat written with an escape", body + "&p%31=x", last + " repeats an earlier name"},
        {"only the first of two repeats named", body + "&p7=x&p3=y",
         last + " repeats an earlier name"},
        {"a repeat before a bad escape", body + "&p1=x&q=%zz", last + " repeats an earlier name"},
        {"a bad escape before a repeat", body + "&q=%zz&p1=x",
         last + " holds an escape that is not %XX"},
        {"names that differ in case only", body + "&P1=x&OAUTH_TOKEN=y", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto answer = parseTokenResponse(c.body, &error);
        if (c.error) {
            EXPECT_EQ(answer, std::nullopt);
            EXPECT_EQ(error, *c.error);
        } else {
            ASSERT_NE(answer, std::nullopt) << error;
            // P1 and OAUTH_TOKEN are new names, so both land among the other parameters, two more
            // than the body alone gives.
            EXPECT_EQ(answer->otherParameters.size(), kExtra + 2);
        }
    }
}

}  // namespace
}  // namespace tqoauth
