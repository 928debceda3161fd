// The request to verify, made of what an HTTP server hands over; and requests python3-oauthlib
// signed, verified through it.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tqoauth {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(ReceivedRequest, JoinsTheTargetToSchemeAndHost) {
    const struct {
        const char* name;
        std::string scheme;
        std::string host;
        std::string target;
        std::string url;
    } kCases[] = {
        {"origin-form", "http", "photos.example.net", "/photos?size=original",
         "http://photos.example.net/photos?size=original"},
        {"the root", "https", "photos.example.net", "/", "https://photos.example.net/"},
        {"a scheme in capitals", "HTTPS", "photos.example.net", "/p",
         "https://photos.example.net/p"},
        {"a host with a port", "http", "127.0.0.1:8080", "/p?a=1", "http://127.0.0.1:8080/p?a=1"},
        {"an IPv6 host", "http", "[::1]:8080", "/p", "http://[::1]:8080/p"},
        {"an IPv6 host without port", "https", "[2001:db8::7]", "/", "https://[2001:db8::7]/"},
        {"a host in capitals, kept", "http", "Photos.Example.NET", "/",
         "http://Photos.Example.NET/"},
        {"a path starting with two slashes", "http", "h.example", "//x/y", "http://h.example//x/y"},
        {"absolute-form, which wins", "https", "ignored.example", "http://other.example:81/p?q=1",
         "http://other.example:81/p?q=1"},
        {"absolute-form needs no scheme or host", "", "", "HTTPS://a.example/",
         "HTTPS://a.example/"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts with a text of its own so that the last check of the loop can tell that success
        // leaves the error string alone.
        std::string error = "untouched";
        const std::optional<URLRequest> request =
            receivedRequest("GET", c.scheme, c.host, c.target, {}, std::nullopt, &error);
        // Has to stop the test on failure, because the lines below dereference the request.
        ASSERT_NE(request, std::nullopt) << error;
        EXPECT_EQ(request->url()->absoluteText(), c.url);
        EXPECT_EQ(request->method(), "GET");
        EXPECT_EQ(error, "untouched");
    }
}

// Each refusal must show in two ways: no request is returned, and the error names the cause.
// Asterisk-form and authority-form are refused even with OPTIONS and CONNECT, the methods HTTP
// pairs them with, since neither is a path or an http URL.
TEST(ReceivedRequest, RefusesWhatGivesNoAbsoluteURL) {
    const struct {
        const char* name;
        std::string method;
        std::string scheme;
        std::string host;
        std::string target;
        std::string reason;  // a part of the error
    } kCases[] = {
        {"no method", "", "http", "h.example", "/", "the method is empty"},
        {"a method that is no token", "GE T", "http", "h.example", "/",
         "\"GE T\" is no HTTP token"},
        {"no scheme", "GET", "", "h.example", "/", "the scheme \"\" is neither http nor https"},
        {"another scheme", "GET", "ftp", "h.example", "/", "\"ftp\" is neither http nor https"},
        {"no host", "GET", "http", "", "/", "the host is empty"},
        {"a port without host", "GET", "http", ":8080", "/", "names no host"},
        {"a space in the host", "GET", "http", "h example", "/", "holds a character no host has"},
        {"a path in the host", "GET", "http", "evil.example/x", "/", "no host has"},
        {"user information in the host", "GET", "http", "user@evil.example", "/", "no host has"},
        {"a query in the host", "GET", "http", "h?x", "/", "no host has"},
        {"a fragment in the host", "GET", "http", "h#x", "/", "no host has"},
        {"CR LF in the host, quoted escaped", "GET", "http", "h\r\nX: 1", "/",
         "\"h%0D%0AX: 1\" holds"},
        {"non-ASCII in the host", "GET", "http", "caf\xC3\xA9.example", "/", "no host has"},
        {"two ports", "GET", "http", "h:1:2", "/", "h:1:2"},
        {"an unclosed IPv6 literal", "GET", "http", "[::1:8080", "/", "[::1:8080"},
        {"a port that is no number", "GET", "http", "h:http", "/", "h:http"},
        {"no target", "GET", "http", "h.example", "", "neither a path starting with \"/\""},
        {"a relative path", "GET", "http", "h.example", "photos", "\"photos\" is neither"},
        {"asterisk-form", "OPTIONS", "http", "h.example", "*", "\"*\" is neither"},
        {"authority-form", "CONNECT", "http", "h.example", "h.example:443", "is neither"},
        {"an absolute URL of another scheme", "GET", "http", "h.example", "ftp://h.example/",
         "is neither"},
        {"a space in the target", "GET", "http", "h.example", "/a b", "is no valid URL"},
        {"an absolute URL without host", "GET", "http", "h.example", "http:///p", "names no host"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that a message left by the case before cannot satisfy the
        // search below.
        std::string error;
        EXPECT_EQ(receivedRequest(c.method, c.scheme, c.host, c.target, {}, std::nullopt, &error),
                  std::nullopt);
        // Looks for a part of the message only, so its wording around that part may change without
        // touching the table.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // The message quotes the refused input, so a raw CR or LF in it would split the line
        // wherever it is printed. The host "h\r\nX: 1" is therefore quoted as "h%0D%0AX: 1".
        EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos) << error;
        // The error pointer may be left out; the refusal must be the same without it.
        EXPECT_EQ(receivedRequest(c.method, c.scheme, c.host, c.target, {}, std::nullopt),
                  std::nullopt);
    }
}

TEST(ReceivedRequest, KeepsMethodHeadersAndBodyAsReceived) {
    // X-Tag comes in three spellings, with another header between the first two, so joining must
    // ignore case and cannot rely on the repeats being neighbours. The last one is empty and still
    // adds its separator: "a", then "a, b", then "a, b, ".
    const Headers headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                             {"X-Tag", "a"},
                             {"Accept", "*/*"},
                             {"x-tag", "b"},
                             {"X-TAG", ""}};
    const std::optional<URLRequest> request = receivedRequest(
        "post", "http", "h.example", "/p", headers, std::string("title=Hello+World"));
    ASSERT_NE(request, std::nullopt);
    EXPECT_EQ(request->method(), "post");  // methods are case-sensitive
    EXPECT_EQ(request->headerField("content-type"), "application/x-www-form-urlencoded");
    // A name given again joins the first field, as RFC 7230 section 3.2.2 combines them.
    EXPECT_EQ(request->headerField("X-Tag"), "a, b, ");
    // Five headers went in; the three spellings of X-Tag count as one field, beside Content-Type
    // and Accept.
    EXPECT_EQ(request->headerFieldCount(), 3u);
    EXPECT_EQ(request->body(), "title=Hello+World");

    // An absent body and an empty one stay distinct: nullopt comes back as nullopt, and an empty
    // string as an empty string.
    EXPECT_EQ(receivedRequest("GET", "http", "h", "/", {}, std::nullopt)->body(), std::nullopt);
    EXPECT_EQ(receivedRequest("GET", "http", "h", "/", {}, std::string())->body(), "");
}

// Requests python3-oauthlib signed (oauthlib.oauth1.Client("dpf43f3p2l4k3l03",
// client_secret="kd24iq12o263ja94", resource_owner_key="nnpp935s01sl7vtp",
// resource_owner_secret="pfsferu6ol9j7j98", nonce="chapoH", timestamp="1700000000",
// **extra).sign(url, method, body, headers)), handed over in pieces as a server has them.
struct SignedByOAuthlib {
    const char* name;  // and the extra arguments of Client
    std::string method;
    std::string scheme;
    std::string host;
    std::string target;
    Headers headers;
    Data body;
    Text realm;
};

// Knows a single pair of consumer key and token and returns no secrets for any other. The secrets
// carry no public key, which is enough here because the requests verified with it use HMAC-SHA1.
TQRequestVerifier photosVerifier() {
    TQRequestVerifier verifier(
        [](std::string_view consumer, TextView token) -> std::optional<TQVerifierSecrets> {
            if (consumer != "dpf43f3p2l4k3l03" || token != "nnpp935s01sl7vtp") return std::nullopt;
            return TQVerifierSecrets{"kd24iq12o263ja94", "pfsferu6ol9j7j98", std::nullopt};
        });
    // Stands still at the timestamp the signed requests carry, so the verdict does not depend on
    // the day the test runs.
    verifier.setClock([] { return std::int64_t{1700000000}; });
    return verifier;
}

// Passes each request through receivedRequest and then the verifier, so a URL, header or body
// altered on the way would change the base string and the signature would no longer match. The
// cases cover credentials in the header and in the query, and parameters from a form body.
TEST(ReceivedRequest, GivesTheVerifierWhatOAuthlibSigned) {
    // Ends in a comma and a space, so a signature can follow directly, and a realm can be put in
    // front. The parameters are deliberately usable in this unsorted order, because the verifier
    // sorts them for the base string.
    const std::string kCommon =
        R"(oauth_nonce="chapoH", oauth_timestamp="1700000000", oauth_version="1.0", )"
        R"(oauth_signature_method="HMAC-SHA1", oauth_consumer_key="dpf43f3p2l4k3l03", )"
        R"(oauth_token="nnch734d00sl2jdk", )";
    // The signatures are fixed results for exactly these inputs: changing a method, URL, form body
    // or OAuth parameter means signing that case again. The realm is the exception, since it takes
    // no part in the base string. In the query case the host argument differs from the signed one,
    // and the request verifies only because the absolute target wins.
    const SignedByOAuthlib kCases[] = {
        // realm="Photos"; http://127.0.0.1:8080/photos?size=original&file=vacation.jpg
        {"a host with a port, realm=\"Photos\"",
         "GET",
         "http",
         "127.0.0.1:8080",
         "/photos?size=original&file=vacation.jpg",
         {{"Authorization", R"(OAuth realm="Photos", )" + kCommon +
                                R"(oauth_signature="mCLeTQH9LOXg8Suy8FMsbNjFSyI%3D")"}},
         std::nullopt,
         "Photos"},
        // https://[::1]:8443/photos?size=original
        {"an IPv6 host",
         "GET",
         "https",
         "[::1]:8443",
         "/photos?size=original",
         {{"Authorization",
           "OAuth " + kCommon + R"(oauth_signature="PlMwKcsciaNNyBlAb6auD6S28fI%3D")"}},
         std::nullopt,
         std::nullopt},
        // POST http://photos.example.net/photos, body "title=Hello+World&tags=a%2Cb", form
        {"a form body",
         "POST",
         "http",
         "photos.example.net",
         "/photos",
         {{"Content-Type", "application/x-www-form-urlencoded"},
          {"Authorization",
           "OAuth " + kCommon + R"(oauth_signature="L4CLKzVMsbhIQrQml5nB8aKps3g%3D")"}},
         std::string("title=Hello+World&tags=a%2Cb"),
         std::nullopt},
        // signature_type=SIGNATURE_TYPE_QUERY; http://photos.example.net:8080/photos?size=original
        {"the query placement, absolute-form",
         "GET",
         "http",
         "ignored.example",
         "http://photos.example.net:8080/photos?size=original&oauth_nonce=chapoH&oauth_timestamp="
         "1700000000&oauth_version=1.0&oauth_signature_method=HMAC-SHA1&oauth_consumer_key="
         "dpf43f3p2l4k3l03&oauth_token=nnpp935s01sl7vtp&oauth_signature=do3k%"
         "2BCIXsK6NS9UoHsi46CT3nAM%3D",
         {},
         std::nullopt,
         std::nullopt},
    };
    for (const SignedByOAuthlib& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<URLRequest> request =
            receivedRequest(c.method, c.scheme, c.host, c.target, c.headers, c.body, &error);
        ASSERT_NE(request, std::nullopt) << error;
        // All the cases carry the same nonce and timestamp. Each gets a verifier of its own, so
        // none meets a verifier that has already seen that nonce.
        const TQVerificationResult result = photosVerifier().verifyRequest(*request);
        EXPECT_EQ(result.verdict, TQVerification::Accepted) << result.detail;
        EXPECT_EQ(result.consumerKey, "dpf43f3p2l4k3l03");
        EXPECT_EQ(result.token, "nnpp935s01sl7vtp");
        // Nullopt where no realm was sent, as in the query placement, which has no Authorization
        // header at all.
        EXPECT_EQ(result.realm, c.realm);
        EXPECT_EQ(result.nonce, "chapoH");
        EXPECT_EQ(result.timestamp, 1700000000);
        EXPECT_EQ(result.signatureMethod, "HMAC-SHA1");
        EXPECT_EQ(result.detail, "");
        // The base string is reported for an accepted request too, not only after a mismatch.
        EXPECT_NE(result.baseString, "");
    }
}

// The first request of the test above, its signature forged: the base string the verifier
// rebuilt is the one python3-oauthlib gives, signature.signature_base_string("GET",
// signature.base_string_uri(url), signature.normalize_parameters(signature.collect_parameters(
// uri_query=urlparse(url).query, headers=headers, exclude_oauth_signature=True))).
TEST(ReceivedRequest, GivesTheBaseStringOAuthlibSignsWhenTheSignatureIsForged) {
    // Only the signature differs from the first case above. "AAAA" is well-formed Base64 but
    // decodes to three bytes, while an HMAC-SHA1 has twenty, so it cannot match; the verdict is
    // BadSignature.
    const Headers headers = {
        {"Authorization",
         R"(OAuth realm="Photos", oauth_nonce="chapoH", oauth_timestamp="1700000000", )"
         R"(oauth_version="1.0", oauth_signature_method="HMAC-SHA1", )"
         R"(oauth_consumer_key="dpf43f3p2l4k3l03", oauth_token="nnch734d00sl2jdk", )"
         R"(oauth_signature="AAAA")"}};
    const std::optional<URLRequest> request =
        receivedRequest("GET", "http", "127.0.0.1:8080", "/photos?size=original&file=vacation.jpg",
                        headers, std::nullopt);
    ASSERT_NE(request, std::nullopt);
    const TQVerificationResult result = photosVerifier().verifyRequest(*request);
    EXPECT_EQ(result.verdict, TQVerification::BadSignature);
    // Port 8080 stays in the URL part because it is not the default for http. The parameters are
    // sorted by name, from "file" to "size", although the query has "size" first; realm and
    // oauth_signature are left out. The joined list is then encoded as a whole, which turns "="
    // into %3D and "&" into %26.
    EXPECT_EQ(result.baseString,
              "GET&http%3A%2F%2F127.0.0.1%3A8080%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_"
              "key%3Ddpf43f3p2l4k3l03%26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-"
              "SHA1%26oauth_timestamp%3D1700000000%26oauth_token%3Dnnpp935s01sl7vtp%26oauth_"
              "version%3D1.0%26size%3Doriginal");
}

}  // namespace
}  // namespace tqoauth
