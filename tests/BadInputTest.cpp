// What the library does with hostile or broken input: never a crash, the stated result where
// there is one, and an Authorization header that is always a single line.
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>

#include "vectors/Credentials.h"

#include <cmath>
#include <limits>

namespace tqoauth {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

std::shared_ptr<TQCredential> credential() { return vectors::shortCredential(true); }

// Signs with a fixed nonce and checks what must hold for any input.
TQSigningResult signChecked(const TQURLRequestSigner& signer, const URLRequest& request,
                            TextView applicationID = std::nullopt, std::optional<Date> date = 1) {
    TQSigningResult result = signer.signingResultForRequest(request, applicationID, date, "n");
    EXPECT_NE(result.request, std::nullopt);
    if (!result.request) return result;
    const Text header = result.request->headerField("Authorization");
    EXPECT_NE(header, std::nullopt);
    EXPECT_EQ(header->find_first_of(std::string("\r\n\0", 3)), std::string::npos);
    EXPECT_EQ(header->rfind("OAuth ", 0), 0u);
    return result;
}

URLRequest requestFor(const std::string& method, std::optional<URL> url, Data body = std::nullopt,
                      const Fields& fields = {}) {
    URLRequest request(std::move(url));
    request.setMethod(method);
    request.setBody(std::move(body));
    for (const auto& [name, value] : fields) request.setHeaderField(name, value);
    return request;
}

TEST(BadInput, URLs) {
    struct Case {
        const char* name;
        std::string text;
        bool parses;
        Text user;
        Text password;
    };
    const Case kCases[] = {
        {"raw @ inside the user information", "http://a@b@host/", false, {}, {}},
        {"escaped @ and : in the user information", "http://a%40b:c%3Ad@host/", true, "a%40b",
         "c%3Ad"},
        {"second : belongs to the password", "http://user:pa:ss@host/", true, "user", "pa:ss"},
        {"IPv6 literal", "http://[2001:db8::7]:8080/p?q", true, {}, {}},
        {"IPv4-mapped IPv6 literal", "http://[::ffff:1.2.3.4]/", true, {}, {}},
        {"IPvFuture literal", "http://[v1.x]/", true, {}, {}},
        {"empty host", "http:///path", true, {}, {}},
        {"empty host with port", "http://:80/", true, {}, {}},
        {"empty authority", "http://", true, {}, {}},
        {"empty host, path of slashes", "http:////u:p@ex.co", true, {}, {}},
        {"empty host after user information", "http://u:p@/x?q#f", true, "u", "p"},
        {"network-path reference with empty host", "///p?q", true, {}, {}},
        {"the empty text", "", true, {}, {}},
        {"unbalanced bracket", "http://[::1/", false, {}, {}},
        {"space", "http://host/a b", false, {}, {}},
        {"CR LF", "http://host/\r\nX: y", false, {}, {}},
        {"NUL", std::string("http://host/\0", 13), false, {}, {}},
        {"bad escape", "http://host/%G0", false, {}, {}},
        {"1 MiB path", "http://host/" + std::string(1 << 20, 'p'), true, {}, {}},
        {"1 MiB query", "http://host/?" + std::string(1 << 20, 'q'), true, {}, {}},
    };
    TQURLRequestSigner signer(credential());
    TQURLRequestSigner rfcSigner(credential());
    rfcSigner.setParameterNormalization(TQParameterNormalizationRFC5849);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::optional<URL> url = URL::parse(c.text);
        EXPECT_EQ(url.has_value(), c.parses);
        if (url) {
            EXPECT_EQ(url->user(), c.user);
            EXPECT_EQ(url->password(), c.password);
            ASSERT_NE(url->withoutUserInfo(), std::nullopt);
        }
        for (const TQURLRequestSigner* each : {&signer, &rfcSigner}) {
            signChecked(*each, requestFor("GET", url));
            signChecked(*each, requestFor("POST", url, "a=1"), "id");
        }
    }
}

TEST(BadInput, MethodsAreSignedWithTheirOwnText) {
    const TQURLRequestSigner signer(credential());
    for (const std::string& method : {std::string(), std::string("get"), std::string("GET POST"),
                                      std::string("M\r\nX"), std::string(1000, 'M')}) {
        SCOPED_TRACE(method);
        const TQSigningResult result =
            signChecked(signer, requestFor(method, URL::parse("http://h/")));
        EXPECT_EQ(result.signatureBaseString->rfind(method + "&http%3A%2F%2Fh%2F&", 0), 0u);
    }
}

TEST(BadInput, HeaderFieldsWithLineBreaksNeverReachTheAuthorizationValue) {
    const TQURLRequestSigner signer(credential());
    const URLRequest request = requestFor(
        "POST", URL::parse("http://h/"), "a=1",
        {{"X-Bad\r\nName", "v"}, {"Content-Type", "application/x-www-form-urlencoded\r\n"}});
    const TQSigningResult result = signChecked(signer, request);
    EXPECT_EQ(result.request->headerFieldCount(), 3u);
}

TEST(BadInput, Bodies) {
    struct Case {
        const char* name;
        Data body;
        bool readAsForm;  // whether the body's pieces enter the signature
    };
    const Case kCases[] = {
        {"absent", std::nullopt, false},
        {"empty", "", false},
        {"NUL bytes are valid UTF-8", std::string("a=\0&b=\0\0", 8), true},
        {"overlong form", "a=\xC0\xAF", false},
        {"UTF-8 encoded surrogate", "a=\xED\xA0\x80", false},
        {"truncated sequence", "a=\xE2\x82", false},
        {"bytes F8 to FF", "a=\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF", false},
        {"16 MiB", "a=" + std::string(16 << 20, 'x'), true},
    };
    const TQURLRequestSigner signer(credential());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TQSigningResult result =
            signChecked(signer, requestFor("POST", URL::parse("http://h/"), c.body));
        EXPECT_EQ(result.normalizedParameters->rfind("a=", 0) == 0, c.readAsForm);
        EXPECT_EQ(result.request->body(), c.body);
        // The identifier is appended to any form body as bytes, also to one that is not UTF-8.
        const TQSigningResult withID =
            signChecked(signer, requestFor("POST", URL::parse("http://h/"), c.body), "id");
        const std::string expectedBody =
            c.body && !c.body->empty() ? *c.body + "&application_id=id" : "application_id=id";
        EXPECT_EQ(withID.request->body(), expectedBody);
    }
}

TEST(BadInput, CredentialFields) {
    const std::string huge(1 << 20, 'k');
    const std::string notUtf8 = "\xFF\xFE\"\r\n";
    for (const std::string& value : {std::string(), huge, notUtf8}) {
        SCOPED_TRACE(value.size());
        auto odd = std::make_shared<TQCredential>();
        odd->setConsumerKey(value);
        odd->setConsumerSecret(value);
        odd->setOauthToken(value);
        odd->setOauthTokenSecret(value);
        for (const std::int32_t method : {0, 1, 2, 99}) {
            TQURLRequestSigner signer(odd);
            signer.setSignatureMethod(method);
            const TQSigningResult result =
                signChecked(signer, requestFor("GET", URL::parse("http://h/?x")));
            const std::string header = *result.request->headerField("Authorization");
            EXPECT_NE(header.find("oauth_consumer_key=\"" + *urlEncodedString(value) + "\""),
                      std::string::npos);
        }
    }
}

TEST(BadInput, ApplicationIdentifiersAreEscaped) {
    const TQURLRequestSigner signer(credential());
    const TQSigningResult result =
        signChecked(signer, requestFor("GET", URL::parse("http://h/p#f")),
                    std::string("\x01\r\n\x7F\xC3\xA9 \0", 8));
    EXPECT_EQ(result.request->url()->absoluteText(),
              "http://h/p?application_id=%01%0D%0A%7F%C3%A9%20%00#f");
}

// What std::getenv gives for an unset variable: a null C string reads as an absent text.
TEST(BadInput, NullCStringsAreAbsentTexts) {
    char* const unset = nullptr;
    auto nulls = std::make_shared<TQCredential>();
    nulls->setConsumerKey("ck");
    nulls->setConsumerKey(unset);
    nulls->setConsumerSecret(unset);
    nulls->setOauthToken(unset);
    nulls->setOauthTokenSecret(unset);
    nulls->setRSAPrivateKey(unset);
    EXPECT_EQ(nulls->consumerKey(), std::nullopt);
    EXPECT_EQ(nulls->consumerSecret(), std::nullopt);
    EXPECT_EQ(nulls->oauthToken(), std::nullopt);
    EXPECT_EQ(nulls->oauthTokenSecret(), std::nullopt);
    EXPECT_EQ(nulls->rsaPrivateKey(), std::nullopt);

    TQURLRequestSigner signer(credential());
    signer.setRealm("r");
    signer.setRealm(unset);
    EXPECT_EQ(signer.realm(), std::nullopt);
    EXPECT_TRUE(signer.setCallback("oob"));
    EXPECT_TRUE(signer.setCallback(unset));
    EXPECT_TRUE(signer.setVerifier(unset));
    EXPECT_TRUE(signer.setProtocolParameter("xoauth_a", unset));
    EXPECT_TRUE(signer.additionalProtocolParameters().empty());

    URLRequest request = requestFor("GET", URL::parse("http://h/"), std::nullopt, {{"X-A", "1"}});
    request.setHeaderField("X-A", unset);
    EXPECT_EQ(request.headerField("X-A"), std::nullopt);

    EXPECT_EQ(urlEncodedString(unset), std::nullopt);
    EXPECT_EQ(URL::parse(unset), std::nullopt);
    EXPECT_EQ(TQHMAC_SHA1Signer::signatureForText(unset, unset),
              TQHMAC_SHA1Signer::signatureForText("", ""));
    EXPECT_EQ(TQRSA_SHA256Signer::signatureForText("text", unset), std::nullopt);
    const TQSigningResult result =
        signer.signingResultForRequest(requestFor("GET", URL::parse("http://h/")), unset, 1, unset);
    EXPECT_EQ(result.request->url()->absoluteText(), "http://h/");
}

}  // namespace
}  // namespace tqoauth
