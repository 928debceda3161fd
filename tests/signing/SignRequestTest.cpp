/*
 * Checks the chain from a request to its signed copy: which query, body and protocol pieces are
 * collected, how they are sorted and joined into the base string, and how the signature lands in
 * the Authorization header. Most tests call signingResultForRequest, which takes a fixed timestamp
 * and nonce and also returns the intermediate texts, so expected values can be written out.
 * signedURLRequestWithRequest chooses its own nonce and is tied to the first call by feeding that
 * nonce back. The helpers at the top build the requests and read single entries out of the header.
 */
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>

#include "vectors/Credentials.h"

#include "vectors/PublishedExamples.h"

namespace tqoauth {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// kProtocol below repeats this timestamp and the nonce as text, so a change to one of them has to
// be made there too.
constexpr Date kTimestamp = 1;
constexpr const char* kNonce = "n";
// The protocol pieces for consumer key "ck", no token, nonce "n" and timestamp 1, in order.
const std::string kProtocol =
    "oauth_consumer_key=ck&oauth_nonce=n&oauth_signature_method=HMAC-SHA1&oauth_timestamp=1&"
    "oauth_version=1.0";

// The credential must fit kProtocol, which has the consumer key "ck" and no oauth_token. Its
// consumer secret is "cs", from which the expected HMAC key "cs&" below follows.
std::shared_ptr<TQCredential> testCredential() { return vectors::shortCredential(false); }

// The defaults matter to the signer: a POST with a body and no fields at all has its body read as
// a form, while one unrelated field such as Accept is enough to leave it unread. An absent body is
// also not the same as an empty one.
URLRequest makeRequest(const std::string& method, const char* url, const Fields& fields = {},
                       Data body = std::nullopt) {
    URLRequest request(URL::parse(url));
    request.setMethod(method);
    for (const auto& [name, value] : fields) request.setHeaderField(name, value);
    request.setBody(std::move(body));
    return request;
}

// Returns the entry's value still percent-encoded, as it stands between the quotes. A missing
// entry gives "<no entry>" and not an empty string, so that a test can tell it from an entry that
// is there with an empty value.
std::string headerEntry(const URLRequest& request, std::string_view name) {
    const std::string header = request.headerField("Authorization").value_or("");
    // The =" belongs to the search text: oauth_signature alone would first match
    // oauth_signature_method, which stands earlier in the header.
    const std::string start = std::string(name) + "=\"";
    const std::size_t begin = header.find(start);
    if (begin == std::string::npos) return "<no entry>";
    const std::size_t valueBegin = begin + start.size();
    // The second argument of substr is a length, hence the subtraction. Without a closing quote
    // find gives npos, the length becomes huge, and substr cuts it to the rest of the header.
    return header.substr(valueBegin, header.find('"', valueBegin) - valueBegin);
}

// The chain of a published example: parameters, base string, signature, header.
TEST(SigningResultForRequest, ReproducesPublishedExamples) {
    for (const vectors::PublishedExample* example :
         {&vectors::kPhotos, &vectors::kTwitterStatusUpdate}) {
        SCOPED_TRACE(example->url);
        const TQURLRequestSigner signer(example->credential());
        // The timestamp and nonce are part of the signed text, so the published signature comes
        // out only with the example's own values.
        const TQSigningResult result = signer.signingResultForRequest(
            example->request(), std::nullopt, example->timestamp, example->nonce);
        EXPECT_EQ(result.signatureBaseString, example->baseString);
        EXPECT_EQ(result.signature, example->signature);
        ASSERT_NE(result.request, std::nullopt);
        // The result holds the signature as plain Base64 and the header holds it encoded: for the
        // photos example tR3+Ty81lMeYAr/Fid0kMTYa/WM= is sent as
        // tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D.
        EXPECT_EQ(headerEntry(*result.request, "oauth_signature"),
                  urlEncodedString(example->signature));
    }
}

// Compares the full texts, which headerEntry cannot do, and so fixes the order of entries as well.
// The two orders differ: the normalized parameters are sorted, while the header starts with the
// nonce and ends with the version. The query's file and size are signed but do not appear in the
// header.
TEST(SigningResultForRequest, PhotosHeaderIsTheWholeValue) {
    const TQURLRequestSigner signer(vectors::kPhotos.credential());
    const TQSigningResult result =
        signer.signingResultForRequest(vectors::kPhotos.request(), std::nullopt,
                                       vectors::kPhotos.timestamp, vectors::kPhotos.nonce);
    EXPECT_EQ(result.normalizedParameters,
              "file=vacation.jpg&oauth_consumer_key=dpf43f3p2l4k3l03&oauth_nonce=kllo9940pd9333jh&"
              "oauth_signature_method=HMAC-SHA1&oauth_timestamp=1191242096&"
              "oauth_token=nnpp935s01sl7vtp&oauth_version=1.0&size=original");
    EXPECT_EQ(result.request->headerField("Authorization"),
              "OAuth oauth_nonce=\"kllo9940pd9333jh\", oauth_signature_method=\"HMAC-SHA1\", "
              "oauth_timestamp=\"1191242096\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", "
              "oauth_token=\"nnpp935s01sl7vtp\", "
              "oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", oauth_version=\"1.0\"");
}

// The rows show two ways of collecting. In query mode the query's pieces enter with their repeats
// and the body is not read. In body mode a form body's pieces enter with their repeats, then each
// query piece the body does not hold enters once: the query q=1&q=1&b=2 with the body b=2&c=3
// gives b=2, c=3 and a single q=1. Multipart content puts even a POST into query mode.
TEST(SigningResultForRequest, CollectsNormalizesAndCutsTheBaseURL) {
    struct Case {
        const char* name;
        URLRequest request;
        // Pieces are sorted by their bytes and joined with &, so B=1 comes before a=2. They are
        // compared and signed as written: %20 in a query stays %20, and a raw non-ASCII byte in a
        // body stays raw.
        std::string normalized;
        // Ends with the second &, so that the encoded parameters can be appended directly. A
        // request without a URL leaves the middle part empty, which gives GET&&.
        std::string baseStringStart;  // method & encoded base URL &
    };
    const Fields form = {{"Content-Type", "application/x-www-form-urlencoded"}};
    // Many rows turn on empty pieces. Splitting a=1& at each & gives a=1 and an empty piece; the
    // empty one sorts first, so the joined text is &a=1. The query &a=1&& has three empty pieces
    // and gives &&&a=1. Beside a form body the query's empty pieces follow the rule for repeats:
    // q=1&& adds one, or none if the body has an empty piece itself. A lone ? gives one empty
    // piece in query mode and none in body mode.
    const Case kCases[] = {
        {"GET sorts query pieces with protocol pieces",
         makeRequest("GET", "http://ex.com/p?z=2&a=1"), "a=1&" + kProtocol + "&z=2",
         "GET&http%3A%2F%2Fex.com%2Fp&"},
        {"GET keeps repeated query pieces", makeRequest("GET", "http://ex.com/p?a=1&a=1"),
         "a=1&a=1&" + kProtocol, "GET&http%3A%2F%2Fex.com%2Fp&"},
        {"DELETE is query mode", makeRequest("DELETE", "http://ex.com/p?x=1"), kProtocol + "&x=1",
         "DELETE&http%3A%2F%2Fex.com%2Fp&"},
        {"POST form body; a repeated query piece enters once, a body piece not again",
         makeRequest("POST", "http://ex.com/p?q=1&q=1&b=2", form, "b=2&c=3"),
         "b=2&c=3&" + kProtocol + "&q=1", "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"POST form body keeps its own repeated pieces",
         makeRequest("POST", "http://ex.com/p", form, "a=1&a=1"), "a=1&a=1&" + kProtocol,
         "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"form content type with charset still reads the body",
         makeRequest("PUT", "http://ex.com/p",
                     {{"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"}}, "a=1"),
         "a=1&" + kProtocol, "PUT&http%3A%2F%2Fex.com%2Fp&"},
        {"form media type in upper case and padded",
         makeRequest("POST", "http://ex.com/p",
                     {{"content-type", " Application/X-WWW-Form-URLEncoded\t;charset=utf-8"}},
                     "a=1"),
         "a=1&" + kProtocol, "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"JSON body is not read",
         makeRequest("POST", "http://ex.com/p", {{"Content-Type", "application/json"}}, "a=1"),
         kProtocol, "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"no header fields at all: the body is read as a form",
         makeRequest("POST", "http://ex.com/p", {}, "a=1"), "a=1&" + kProtocol,
         "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"a header field but no content type: the body is not read",
         makeRequest("POST", "http://ex.com/p", {{"Accept", "*/*"}}, "a=1"), kProtocol,
         "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"body that is not UTF-8 adds nothing",
         makeRequest("POST", "http://ex.com/p", {}, "a=\xff"), kProtocol,
         "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"multipart in any case is query mode, body unread",
         makeRequest("POST", "http://ex.com/p?q=1&q=1",
                     {{"Content-Type", "MultiPart/Form-Data; boundary=x"}}, "a=1"),
         kProtocol + "&q=1&q=1", "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"multipart with a custom method signs with its own method",
         makeRequest("FOO", "http://ex.com/p?q=1", {{"Content-Type", "multipart/mixed"}}),
         kProtocol + "&q=1", "FOO&http%3A%2F%2Fex.com%2Fp&"},
        {"PATCH is body mode", makeRequest("PATCH", "http://ex.com/p?a=1", form, "a=1"),
         "a=1&" + kProtocol, "PATCH&http%3A%2F%2Fex.com%2Fp&"},
        {"OPTIONS is body mode", makeRequest("OPTIONS", "http://ex.com/p?a=1", form, "a=1"),
         "a=1&" + kProtocol, "OPTIONS&http%3A%2F%2Fex.com%2Fp&"},
        {"PROPFIND is body mode", makeRequest("PROPFIND", "http://ex.com/p?a=1", form, "a=1"),
         "a=1&" + kProtocol, "PROPFIND&http%3A%2F%2Fex.com%2Fp&"},
        {"REPORT is body mode", makeRequest("REPORT", "http://ex.com/p?a=1", form, "a=1"),
         "a=1&" + kProtocol, "REPORT&http%3A%2F%2Fex.com%2Fp&"},
        {"PROPPATCH is body mode", makeRequest("PROPPATCH", "http://ex.com/p?a=1", form, "a=1"),
         "a=1&" + kProtocol, "PROPPATCH&http%3A%2F%2Fex.com%2Fp&"},
        // Query mode would sign both query pieces and leave the body out.
        {"PATCH reads the form body", makeRequest("PATCH", "http://ex.com/p?q=1&q=1", form, "a=1"),
         "a=1&" + kProtocol + "&q=1", "PATCH&http%3A%2F%2Fex.com%2Fp&"},
        {"OPTIONS reads the form body",
         makeRequest("OPTIONS", "http://ex.com/p?q=1&q=1", form, "a=1"),
         "a=1&" + kProtocol + "&q=1", "OPTIONS&http%3A%2F%2Fex.com%2Fp&"},
        {"PROPFIND reads the form body",
         makeRequest("PROPFIND", "http://ex.com/p?q=1&q=1", form, "a=1"),
         "a=1&" + kProtocol + "&q=1", "PROPFIND&http%3A%2F%2Fex.com%2Fp&"},
        {"REPORT reads the form body",
         makeRequest("REPORT", "http://ex.com/p?q=1&q=1", form, "a=1"), "a=1&" + kProtocol + "&q=1",
         "REPORT&http%3A%2F%2Fex.com%2Fp&"},
        {"PROPPATCH reads the form body",
         makeRequest("PROPPATCH", "http://ex.com/p?q=1&q=1", form, "a=1"),
         "a=1&" + kProtocol + "&q=1", "PROPPATCH&http%3A%2F%2Fex.com%2Fp&"},
        {"a media type that only begins like the form's is no form",
         makeRequest("POST", "http://ex.com/p",
                     {{"Content-Type", "application/x-www-form-urlencoded-v2"}}, "a=1"),
         kProtocol, "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"a prefix of the form media type is no form",
         makeRequest("POST", "http://ex.com/p",
                     {{"Content-Type", "application/x-www-form-urlencode"}}, "a=1"),
         kProtocol, "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"the form media type after another is no form",
         makeRequest("POST", "http://ex.com/p",
                     {{"Content-Type", "text/application/x-www-form-urlencoded"}}, "a=1"),
         kProtocol, "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"HEAD is signed in query mode", makeRequest("HEAD", "http://ex.com/p?x=1"),
         kProtocol + "&x=1", "HEAD&http%3A%2F%2Fex.com%2Fp&"},
        {"a lower-case method is signed with its own text",
         makeRequest("post", "http://ex.com/p?x=1", form, "a=1"), kProtocol + "&x=1",
         "post&http%3A%2F%2Fex.com%2Fp&"},
        {"an empty method is signed with its own text", makeRequest("", "http://ex.com/p"),
         kProtocol, "&http%3A%2F%2Fex.com%2Fp&"},
        {"escapes in the query stay as written", makeRequest("GET", "http://ex.com/p?a=%20"),
         "a=%20&" + kProtocol, "GET&http%3A%2F%2Fex.com%2Fp&"},
        {"trailing & in the query gives an empty piece first",
         makeRequest("GET", "http://ex.com/p?a=1&"), "&a=1&" + kProtocol,
         "GET&http%3A%2F%2Fex.com%2Fp&"},
        {"trailing & in the body gives an empty piece first",
         makeRequest("POST", "http://ex.com/p", form, "a=1&"), "&a=1&" + kProtocol,
         "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"every empty piece of the query and the body is signed",
         makeRequest("GET", "http://ex.com/p?&a=1&&"), "&&&a=1&" + kProtocol,
         "GET&http%3A%2F%2Fex.com%2Fp&"},
        {"a query of separators is as many empty pieces", makeRequest("GET", "http://ex.com/p?&&"),
         "&&&" + kProtocol, "GET&http%3A%2F%2Fex.com%2Fp&"},
        {"the body's empty pieces all stay", makeRequest("POST", "http://ex.com/p", form, "&&a=1&"),
         "&&&a=1&" + kProtocol, "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"a body of separators is as many empty pieces",
         makeRequest("POST", "http://ex.com/p", form, "&&"), "&&&" + kProtocol,
         "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"the query's empty pieces enter once beside a body without one",
         makeRequest("POST", "http://ex.com/p?q=1&&", form, "a=1"), "&a=1&" + kProtocol + "&q=1",
         "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"the query's empty pieces do not enter beside a body holding one",
         makeRequest("POST", "http://ex.com/p?&q=1&", form, "a=1&"), "&a=1&" + kProtocol + "&q=1",
         "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"query pieces the body holds do not enter, wherever they sort",
         makeRequest("POST", "http://ex.com/p?z=9&a=1&m=5&m=5", form, "m=5&a=1&z=9&b=2"),
         "a=1&b=2&m=5&" + kProtocol + "&z=9", "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"lone ? in query mode gives an empty piece", makeRequest("GET", "http://ex.com/p?"),
         "&" + kProtocol, "GET&http%3A%2F%2Fex.com%2Fp&"},
        {"lone ? in body mode adds nothing", makeRequest("POST", "http://ex.com/p?", form, "a=1"),
         "a=1&" + kProtocol, "POST&http%3A%2F%2Fex.com%2Fp&"},
        {"fragment without query is not in the base URL",
         makeRequest("GET", "http://ex.com/p#frag"), kProtocol, "GET&http%3A%2F%2Fex.com%2Fp&"},
        {"fragment after a query is cut with it", makeRequest("GET", "http://ex.com/p?x=1#f?g"),
         kProtocol + "&x=1", "GET&http%3A%2F%2Fex.com%2Fp&"},
        {"user information is not signed", makeRequest("GET", "http://u:p@ex.com/p?x=1"),
         kProtocol + "&x=1", "GET&http%3A%2F%2Fex.com%2Fp&"},
        {"scheme, host, port and path stay as written",
         makeRequest("GET", "HTTP://Ex.COM:80/a/../b/"), kProtocol,
         "GET&HTTP%3A%2F%2FEx.COM%3A80%2Fa%2F..%2Fb%2F&"},
        {"pieces sort by bytes", makeRequest("POST", "http://ex.com/", {}, "b=\xC3\xA9&B=1&a=2"),
         "B=1&a=2&b=\xC3\xA9&" + kProtocol, "POST&http%3A%2F%2Fex.com%2F&"},
        {"no URL: no base URL and no query", URLRequest(), kProtocol, "GET&&"},
    };
    // One signer serves the whole table: the request, timestamp and nonce come in with each call,
    // so no row depends on the one before.
    const TQURLRequestSigner signer(testCredential());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TQSigningResult result =
            signer.signingResultForRequest(c.request, std::nullopt, kTimestamp, kNonce);
        EXPECT_EQ(result.normalizedParameters, c.normalized);
        // The joined parameters are encoded once more as a whole, so a=1&oauth_nonce=n enters as
        // a%3D1%26oauth_nonce%3Dn. That leaves just two bare & in the base string, the ones that
        // divide its three parts.
        EXPECT_EQ(result.signatureBaseString, c.baseStringStart + *urlEncodedString(c.normalized));
        // The key is the consumer secret, an & and the token secret; the & stays although there is
        // no token secret. The signature is recomputed from the result's own base string, so this
        // line tests the key and the algorithm, and the line above tests the text.
        EXPECT_EQ(result.signature,
                  TQHMAC_SHA1Signer::signatureForText(result.signatureBaseString, "cs&"));
        // Must be an ASSERT, since the next line dereferences the request.
        ASSERT_NE(result.request, std::nullopt);
        EXPECT_EQ(headerEntry(*result.request, "oauth_signature"),
                  urlEncodedString(result.signature));
    }
}

// The input already has an authorization field, spelled in lower case. Signing has to replace it
// and not add a second one, so names are matched without regard to case.
TEST(SignedURLRequestWithRequest, ChangesOnlyAuthorizationOfACopy) {
    // The user information and the fragment are left out of the signed base URL, but the request
    // that is sent must still carry them. The URL comparison below would catch a cut URL being
    // written back.
    const URLRequest input = makeRequest(
        "POST", "http://u:p@ex.com/p?x=1#f",
        {{"authorization", "Basic abc"}, {"Content-Type", "application/x-www-form-urlencoded"}},
        "a=1");
    const URLRequest before = input;
    const TQURLRequestSigner signer(testCredential());
    const std::optional<URLRequest> signed_ = signer.signedURLRequestWithRequest(input);
    ASSERT_NE(signed_, std::nullopt);
    EXPECT_EQ(input, before);
    EXPECT_EQ(signed_->url(), input.url());
    EXPECT_EQ(signed_->body(), input.body());
    EXPECT_EQ(signed_->method(), input.method());
    // Two fields means the old authorization value was replaced. The ASSERT also guards the
    // indexing below.
    ASSERT_EQ(signed_->headerFieldCount(), 2u);
    EXPECT_EQ(signed_->headerFields()[0].first, "Authorization");
    // rfind with position 0 can match only at the start, so this is a prefix test. The nonce that
    // follows is fresh on each call, so the rest of the value cannot be written out here.
    EXPECT_EQ(signed_->headerFields()[0].second.rfind("OAuth oauth_nonce=\"", 0), 0u);
    // Fields that signing does not touch keep their place as well as their name and value.
    EXPECT_EQ(signed_->headerFields()[1], input.headerFields()[1]);
}

TEST(SignedURLRequestWithRequest, UsesAFreshNonceOnTheSamePathAsTheDebuggingCall) {
    const URLRequest input = makeRequest("GET", "http://ex.com/p?x=1");
    const TQURLRequestSigner signer(testCredential());
    // Both calls get the same timestamp, so the nonce alone can make the two signatures differ.
    // With the clock's time, a second passing between the calls could hide a repeated nonce.
    const auto first = signer.signedURLRequestWithRequest(input, std::nullopt, kTimestamp);
    const auto second = signer.signedURLRequestWithRequest(input, std::nullopt, kTimestamp);
    const std::string nonce = headerEntry(*first, "oauth_nonce");
    EXPECT_EQ(nonce.size(), 36u);
    EXPECT_NE(nonce, headerEntry(*second, "oauth_nonce"));
    EXPECT_NE(headerEntry(*first, "oauth_signature"), headerEntry(*second, "oauth_signature"));
    // With the first call's nonce the debugging call must build the identical request, header
    // included. The nonce is read from the header in encoded form, so this also relies on encoding
    // leaving it unchanged.
    EXPECT_EQ(signer.signingResultForRequest(input, std::nullopt, kTimestamp, nonce).request,
              first);
}

TEST(SignedURLRequestWithRequest, AbsentRequestGivesAbsentResult) {
    const TQURLRequestSigner signer(testCredential());
    EXPECT_EQ(signer.signedURLRequestWithRequest(std::nullopt), std::nullopt);
    // An identifier, a timestamp and a nonce do not make up for the absent request. Only the
    // request of the result is checked here, not its texts.
    EXPECT_EQ(signer.signingResultForRequest(std::nullopt, "id", 1, "n").request, std::nullopt);
}

// When no signature can be made, the call still returns a request and does not report failure
// through an absent one. A caller can recognise the case by the absent signature in the result or
// the empty entry in the header.
TEST(SignedURLRequestWithRequest, WritesAnEmptySignatureWhereThereIsNone) {
    struct Case {
        const char* name;
        // A plain integer and not a list of known methods, so that values such as 7 and -1 reach
        // the signer.
        std::int32_t method;
        Text consumerSecret;
    };
    const Case kCases[] = {
        {"RSA-SHA1 without an RSA private key", TQSignatureMethodRSASHA1, "cs"},
        {"RSA-SHA256 without an RSA private key", TQSignatureMethodRSASHA256, "cs"},
        {"unknown method 7", 7, "cs"},
        {"unknown method -1", -1, "cs"},
        {"PLAINTEXT without a consumer secret", TQSignatureMethodPlainText, std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto credential = testCredential();
        // Set in each row, before signing: only the PLAINTEXT row takes the secret away, because
        // there the signature is made from the key alone. The RSA rows keep theirs and fail for
        // want of a private key.
        credential->setConsumerSecret(c.consumerSecret);
        TQURLRequestSigner signer(credential);
        signer.setSignatureMethod(c.method);
        const TQSigningResult result = signer.signingResultForRequest(
            makeRequest("GET", "http://ex.com/"), std::nullopt, kTimestamp, kNonce);
        EXPECT_EQ(result.signature, std::nullopt);
        EXPECT_NE(result.signatureBaseString, std::nullopt);
        // The absent signature becomes oauth_signature="" in the header. Were the entry dropped,
        // headerEntry would return "<no entry>" and this would fail.
        EXPECT_EQ(headerEntry(*result.request, "oauth_signature"), "");
    }
}

// PLAINTEXT uses the key itself as the signature: "cs&" without a token secret, sent as cs%26.
TEST(SignedURLRequestWithRequest, PlainTextSendsTheEncodedKey) {
    auto credential = testCredential();
    TQURLRequestSigner signer(credential);
    signer.setSignatureMethod(TQSignatureMethodPlainText);
    const auto request = makeRequest("GET", "http://ex.com/");
    EXPECT_EQ(headerEntry(*signer.signedURLRequestWithRequest(request), "oauth_signature"),
              "cs%26");
    // The credential is changed after the signer was made, and the next signature must follow, so
    // the signer has to read the shared object at each signing. The key "cs&t s" is encoded once
    // on its way into the header; encoding the secret beforehand as well would turn its space into
    // %2520.
    credential->setOauthTokenSecret("t s");
    EXPECT_EQ(headerEntry(*signer.signedURLRequestWithRequest(request), "oauth_signature"),
              "cs%26t%20s");
    EXPECT_EQ(headerEntry(*signer.signedURLRequestWithRequest(request), "oauth_signature_method"),
              "PLAINTEXT");
}

// The identifier has to be placed before the parameters are collected. Signed the other way round,
// the request would carry a parameter that its signature does not cover.
TEST(SignedURLRequestWithRequest, SignsTheApplicationIdentifierWhereItIsPlaced) {
    const TQURLRequestSigner signer(testCredential());
    const Fields form = {{"Content-Type", "application/x-www-form-urlencoded"}};
    struct Case {
        const char* name;
        URLRequest request;
        Text applicationID;
        std::string normalized;
        std::string url;
        Data body;
    };
    // In the normalized text application_id sorts before the oauth_ pieces but after a=1, because
    // = has a lower byte value than p. The JSON row is a POST whose body is not read, yet the
    // identifier is still signed, since it enters as a query piece.
    const Case kCases[] = {
        {"GET: in the query", makeRequest("GET", "http://ex.com/p"), "app 1",
         "application_id=app%201&" + kProtocol, "http://ex.com/p?application_id=app%201",
         std::nullopt},
        {"empty identifier counts", makeRequest("GET", "http://ex.com/p?x=1"), "",
         "application_id=&" + kProtocol + "&x=1",
         "http://ex.com/p?x=1&application_id=", std::nullopt},
        {"POST form: in the body", makeRequest("POST", "http://ex.com/p", form, "a=1"), "id",
         "a=1&application_id=id&" + kProtocol, "http://ex.com/p", "a=1&application_id=id"},
        {"POST JSON: in the query, body untouched",
         makeRequest("POST", "http://ex.com/p", {{"Content-Type", "application/json"}},
                     "{\"a\":1}"),
         "id", "application_id=id&" + kProtocol, "http://ex.com/p?application_id=id", "{\"a\":1}"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TQSigningResult result =
            signer.signingResultForRequest(c.request, c.applicationID, kTimestamp, kNonce);
        // The signed text and the sent URL and body are checked together, so the identifier must
        // have the same escaped form in both: "app 1" is app%201 in each.
        EXPECT_EQ(result.normalizedParameters, c.normalized);
        EXPECT_EQ(result.request->url()->absoluteText(), c.url);
        EXPECT_EQ(result.request->body(), c.body);
    }
}

}  // namespace
}  // namespace tqoauth
