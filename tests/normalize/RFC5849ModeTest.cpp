/*
 * Signs requests through the public signer with RFC 5849 normalization on, then checks the
 * normalized parameters, base string, signature and Authorization header in the returned result.
 * Every call passes its own timestamp and nonce, so the expected texts can be literals. The signer
 * adds its own oauth_ parameters to what it signs, so the tests compare only the start of a text,
 * cut those parameters out, or add them to the expected list. The random-body test derives its
 * expectation from a second, simple decoder and std::sort. The realm test also covers the legacy
 * mode.
 */
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tqoauth {
namespace {

// Erases the first occurrence only. When the piece is missing the text comes back unchanged, so a
// caller's comparison still sees the whole of it.
std::string removed(std::string text, const std::string& piece) {
    const std::size_t at = text.find(piece);
    if (at != std::string::npos) text.erase(at, piece.size());
    return text;
}

// The signer shares the credential with its caller: a secret changed after this returns is used by
// the next signing, which EncodesTheSecretsInTheKey relies on.
TQURLRequestSigner rfcSigner(std::shared_ptr<TQCredential> credential) {
    TQURLRequestSigner signer(std::move(credential));
    signer.setParameterNormalization(TQParameterNormalizationRFC5849);
    return signer;
}

// RFC 5849 section 3.4.1: the request of 3.4.1.1 and its normalized parameters of 3.4.1.3.2.
// The RFC's example sends no oauth_version, which this library always does.
TEST(RFC5849Mode, ReproducesTheNormalizationOfSection3_4_1) {
    auto credential = std::make_shared<TQCredential>();
    credential->setConsumerKey("9dagj38o78pch4q4");
    credential->setOauthToken("kkg2d1bg8f75shh5");
    TQURLRequestSigner signer = rfcSigner(credential);
    signer.setRealm("Example");
    // b5 tells one decoding from two: "%3D%253D" decodes once to "=%3D" and encodes back to
    // "%3D%253D".
    URLRequest request(URL::parse("http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b"));
    request.setMethod("POST");
    request.setHeaderField("Content-Type", "application/x-www-form-urlencoded");
    // "c2" has no "=" and signs as "c2=". a3 is in the query too, and both stay, "2%20q" before
    // "a".
    request.setBody("c2&a3=2+q");

    const TQSigningResult result =
        signer.signingResultForRequest(request, std::nullopt, 137131201, "7d8f3e4a");
    // oauth_version sorts last here, after oauth_token, so its leading "&" is removed with it.
    EXPECT_EQ(removed(*result.normalizedParameters, "&oauth_version=1.0"),
              "a2=r%20b&a3=2%20q&a3=a&b5=%3D%253D&c%40=&c2=&oauth_consumer_key=9dagj38o78pch4q4&"
              "oauth_nonce=7d8f3e4a&oauth_signature_method=HMAC-SHA1&oauth_timestamp=137131201&"
              "oauth_token=kkg2d1bg8f75shh5");
    // The base string encodes the normalized parameters once more, so "r%20b" shows as "r%2520b".
    // Searching with rfind from position 0 can match only at the start, so a result of 0 means
    // "begins with".
    EXPECT_EQ(result.signatureBaseString->rfind("POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%"
                                                "2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D",
                                                0),
              0u);
    EXPECT_EQ(result.request->headerField("Authorization")
                  ->rfind("OAuth realm=\"Example\", oauth_nonce=\"7d8f3e4a\", ", 0),
              0u);
}

TEST(RFC5849Mode, NormalizesTheBaseStringURIAndMethod) {
    struct Case {
        const char* method;
        const char* url;
        const char* baseStringStart;
    };
    // Ports compare as numbers: "0080" is 80, the http default, and is dropped, "08080" becomes
    // 8080, and "000" becomes 0 and stays. An empty port goes too. User info is cut, an empty path
    // becomes "/", an empty host stays empty, and the path keeps its letter case.
    const Case kCases[] = {
        {"get", "HTTP://Example.COM:80/Path?q", "GET&http%3A%2F%2Fexample.com%2FPath&"},
        {"GET", "https://h:443", "GET&https%3A%2F%2Fh%2F&"},
        {"GET", "https://h:8443/p", "GET&https%3A%2F%2Fh%3A8443%2Fp&"},
        {"GET", "http://h:0080/p", "GET&http%3A%2F%2Fh%2Fp&"},
        {"GET", "http://h:08080/p", "GET&http%3A%2F%2Fh%3A8080%2Fp&"},
        {"GET", "http://h:0/p", "GET&http%3A%2F%2Fh%3A0%2Fp&"},
        {"GET", "http://h:000/p", "GET&http%3A%2F%2Fh%3A0%2Fp&"},
        {"GET", "http://h/p?q#f", "GET&http%3A%2F%2Fh%2Fp&"},
        {"GET", "http://h:/p", "GET&http%3A%2F%2Fh%2Fp&"},
        {"GET", "http://[::1]:80/", "GET&http%3A%2F%2F%5B%3A%3A1%5D%2F&"},
        {"Delete", "http://u:p@h/p#f", "DELETE&http%3A%2F%2Fh%2Fp&"},
        {"GET", "http:///p?q", "GET&http%3A%2F%2F%2Fp&"},
        {"GET", "http://u@:8080", "GET&http%3A%2F%2F%3A8080%2F&"},
    };
    const TQURLRequestSigner signer = rfcSigner(std::make_shared<TQCredential>());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.url);
        URLRequest request(URL::parse(c.url));
        request.setMethod(c.method);
        const TQSigningResult result =
            signer.signingResultForRequest(request, std::nullopt, 1, "n");
        // Each expected start ends with the "&" that closes the encoded URI, so a leftover port,
        // query or fragment makes the match fail.
        EXPECT_EQ(result.signatureBaseString->rfind(c.baseStringStart, 0), 0u)
            << *result.signatureBaseString;
    }
}

TEST(RFC5849Mode, DecodesAndReencodesEachPair) {
    struct Case {
        const char* name;
        const char* body;
        const char* pairs;  // the normalized parameters without the protocol ones
    };
    // Comparing whole pieces would put "a1=2" before "a=1", as "1" is a lower byte than "=";
    // comparing names first puts "a" ahead. Values compare as bytes, not numbers, so "10" comes
    // before "2".
    const Case kCases[] = {
        {"plus is a space", "a=b+c", "a=b%20c"},
        {"a piece without = has an empty value", "flag", "flag="},
        {"names sort before longer names", "a1=2&a=1", "a=1&a1=2"},
        {"same names sort by value", "a=2&a=10&a=1", "a=1&a=10&a=2"},
        {"lower-case escapes", "p=%2f%c3%a9", "p=%2F%C3%A9"},
        {"sub-delimiters are encoded", "s=!*'()", "s=%21%2A%27%28%29"},
        {"empty pieces carry nothing", "a=1&&b=", "a=1&b="},
        {"an undecodable escape keeps its piece as written", "a=%zz&b=%4", "a=%25zz&b=%254"},
    };
    const TQURLRequestSigner signer = rfcSigner(std::make_shared<TQCredential>());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        URLRequest request(URL::parse("http://h/"));
        request.setMethod("POST");
        request.setHeaderField("Content-Type", "application/x-www-form-urlencoded");
        request.setBody(std::string(c.body));
        const TQSigningResult result =
            signer.signingResultForRequest(request, std::nullopt, 1, "n");
        // The base string, written on a path of its own, holds the same parameters encoded.
        EXPECT_EQ(*result.signatureBaseString,
                  "POST&http%3A%2F%2Fh%2F&" + *urlEncodedString(*result.normalizedParameters));
        std::string normalized = *result.normalizedParameters;
        // The protocol parameters stand in one run from oauth_consumer_key to oauth_version, as no
        // name in the cases sorts between them. Names such as "p" and "s" come after the run, and
        // then the "&" that ends it is cut as well.
        const std::size_t protocolStart = normalized.find("oauth_consumer_key=");
        const std::size_t protocolEnd = normalized.find('&', normalized.find("oauth_version="));
        normalized.erase(protocolStart, protocolEnd == std::string::npos
                                            ? std::string::npos
                                            : protocolEnd + 1 - protocolStart);
        // Pairs that sort before the protocol run leave its separator behind:
        // "a=1&oauth_consumer_key=..." is cut to "a=1&".
        if (!normalized.empty() && normalized.back() == '&') normalized.pop_back();
        EXPECT_EQ(normalized, c.pairs);
    }
}

TEST(RFC5849Mode, ReadsAFormBodyWithAnyMethodAndKeepsDuplicates) {
    const TQURLRequestSigner signer = rfcSigner(std::make_shared<TQCredential>());
    URLRequest request(URL::parse("http://h/?a=1&a=1"));
    request.setMethod("DELETE");
    request.setHeaderField("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
    request.setBody("a=1");
    const TQSigningResult result = signer.signingResultForRequest(request, std::nullopt, 1, "n");
    // Two pairs from the query and one from the body give three, so equal pairs are not merged.
    EXPECT_EQ(result.normalizedParameters->rfind("a=1&a=1&a=1&oauth_consumer_key=", 0), 0u);

    // Without a form content type the body is not read, even without any header field.
    URLRequest noFields(URL::parse("http://h/"));
    noFields.setMethod("POST");
    noFields.setBody("b=1");
    // "b" sorts before "oauth_", so a body that was read would show at the very start.
    EXPECT_EQ(signer.signingResultForRequest(noFields, std::nullopt, 1, "n")
                  .normalizedParameters->rfind("oauth_consumer_key=", 0),
              0u);
}

// A form body of random pieces, most already in their canonical encoding and some not ("+",
// "%41", lower-case digits): the normalized parameters must be the pairs decoded, encoded again
// and sorted by name and then value, whichever way each piece is held on the way.
TEST(RFC5849Mode, SortsBodyPairsAsTheirEncodingsDo) {
    // Escapes are whole parts, so joining parts never makes a broken one. "%25" followed by "9"
    // and "A" gives "%259A", which must decode to "%9A" and no further.
    static const char* const kParts[] = {"a",   "A",   "b",   "-",   ".", "_",   "~",   "0", "9",
                                         "%20", "%3D", "%25", "%7F", "+", "%41", "%2f", "z", ""};
    const auto randomPart = [](std::mt19937& random) {
        std::string part;
        for (int i = random() % 4; i > 0; --i) part += kParts[random() % std::size(kParts)];
        return part;
    };
    // Decodes in a single pass from left to right and needs two hex digits after every "%", which
    // kParts guarantees; std::stoi would throw where it finds none.
    const auto reencoded = [](const std::string& text) {
        std::string decoded;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+') {
                decoded += ' ';
            } else if (text[i] == '%') {
                decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                decoded += text[i];
            }
        }
        return *urlEncodedString(decoded);
    };
    // The fixed seed gives the same bodies on every run, so a failure can be repeated.
    std::mt19937 random(3412);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::pair<std::string, std::string>> expected;
        std::string body;
        for (int piece = 0; piece < 60; ++piece) {
            // The leading "n" keeps names from being empty and sorts all body pairs before the
            // oauth_ ones.
            const std::string name = "n" + randomPart(random);
            // Long values on odd rounds, so that the sort by keys beside the pieces runs too.
            const std::string value = randomPart(random) + (round % 2 ? std::string(24, 'x') : "");
            body += (piece == 0 ? "" : "&") + name + "=" + value;
            expected.emplace_back(reencoded(name), reencoded(value));
        }
        URLRequest request(URL::parse("http://h/p"));
        request.setMethod("POST");
        request.setHeaderField("Content-Type", "application/x-www-form-urlencoded");
        request.setBody(body);
        auto credential = std::make_shared<TQCredential>();
        credential->setConsumerKey("ck");
        const TQSigningResult result =
            rfcSigner(credential).signingResultForRequest(request, std::nullopt, 1, "nonce");
        // There is no oauth_token, as the credential has none. These texts hold only unreserved
        // characters, so they are already their own encodings.
        std::vector<std::pair<std::string, std::string>> own = {
            {"oauth_consumer_key", "ck"},
            {"oauth_nonce", "nonce"},
            {"oauth_signature_method", "HMAC-SHA1"},
            {"oauth_timestamp", "1"},
            {"oauth_version", "1.0"}};
        expected.insert(expected.end(), own.begin(), own.end());
        // Sorts encoded texts, not decoded bytes: "%7F" begins with the byte 0x25 and so precedes
        // "~", 0x7E, though 0x7F itself would follow it. Pairs keep "n" before "n-", which joined
        // texts would reverse, as "-" is below "=".
        std::sort(expected.begin(), expected.end());
        std::string joined;
        for (const auto& [name, value] : expected) {
            joined += (joined.empty() ? "" : "&") + name + "=" + value;
        }
        // Stops at the first mismatch and prints the body that caused it.
        ASSERT_EQ(result.normalizedParameters, joined) << body;
    }
}

TEST(RFC5849Mode, EncodesTheSecretsInTheKey) {
    auto credential = std::make_shared<TQCredential>();
    credential->setConsumerSecret("c s&");
    TQURLRequestSigner signer = rfcSigner(credential);
    signer.setSignatureMethod(TQSignatureMethodPlainText);
    const TQSigningResult plain =
        signer.signingResultForRequest(URLRequest(URL::parse("https://h/")), std::nullopt, 1, "n");
    // With PLAINTEXT the signature is the key itself: the encoded consumer secret, "&", then the
    // token secret, empty here. Encoding the secret's own "&" as "%26" keeps it apart from the
    // separator.
    EXPECT_EQ(plain.signature, "c%20s%26&");

    // Absent secrets are empty, so PLAINTEXT and HMAC-SHA1 always have a key.
    credential->setConsumerSecret(std::nullopt);
    EXPECT_EQ(
        signer.signingResultForRequest(URLRequest(URL::parse("https://h/")), std::nullopt, 1, "n")
            .signature,
        "&");
}

TEST(Realm, ComesFirstEncodedAndIsNeverSigned) {
    for (const TQParameterNormalization mode :
         {TQParameterNormalizationLegacy, TQParameterNormalizationRFC5849}) {
        SCOPED_TRACE(mode);
        TQURLRequestSigner signer(std::make_shared<TQCredential>());
        signer.setParameterNormalization(mode);
        const URLRequest request(URL::parse("http://h/"));
        // Signed before the realm is set, with the same timestamp and nonce as the later call, so
        // only the realm can make the two results differ.
        const TQSigningResult without =
            signer.signingResultForRequest(request, std::nullopt, 1, "n");
        signer.setRealm("Photos \"API\"");
        const TQSigningResult with = signer.signingResultForRequest(request, std::nullopt, 1, "n");
        EXPECT_EQ(with.signatureBaseString, without.signatureBaseString);
        EXPECT_EQ(with.signature, without.signature);
        // substr(6) drops "OAuth ", so the rest of the header must follow the realm unchanged. The
        // realm's quotes become "%22" and cannot end the quoted value early.
        EXPECT_EQ(*with.request->headerField("Authorization"),
                  "OAuth realm=\"Photos%20%22API%22\", " +
                      without.request->headerField("Authorization")->substr(6));
    }
}

}  // namespace
}  // namespace tqoauth
