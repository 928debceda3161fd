#include "normalize/Normalization.h"

#include "normalize/BaseString.h"
#include "normalize/BodyPieces.h"
#include "normalize/CollectParameters.h"
#include "normalize/Parameters.h"
#include "primitives/PercentEncoding.h"
#include "primitives/PrefixKeySort.h"
#include "signing/ProtocolParameters.h"
#include "vectors/PublishedExamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tqoauth::detail {
namespace {

constexpr TQParameterNormalization kLegacy = TQParameterNormalizationLegacy;
constexpr TQParameterNormalization kRFC5849 = TQParameterNormalizationRFC5849;

// A request's parameters in the shape collectParameters hands them over: a form body held as
// offsets, pieces as written (the query, the encoded additional protocol parameters), the
// signer's own protocol parameters ("name=value", the value not encoded), then the pieces that
// enter only when no piece before holds them. Texts are joined with "&"; an empty text is none.
// Empty pieces of the body and of `pieces` are counted, as collectParameters counts them.
struct Input {
    std::string_view body;
    std::string_view pieces;
    std::vector<std::string_view> own;
    std::string_view newPieces;
};

CollectedParameters collected(const Input& input) {
    CollectedParameters collected;
    if (!input.body.empty()) {
        collected.body = input.body;
        collected.emptyPieces = appendNonEmptyBodyPieces(collected.bodyPieces, input.body);
    }
    if (!input.pieces.empty()) {
        collected.emptyPieces += appendNonEmptyPieces(collected.pieces, input.pieces);
    }
    collected.protocolBegin = collected.pieces.size();
    collected.pieces.insert(collected.pieces.end(), input.own.begin(), input.own.end());
    collected.protocolEnd = collected.pieces.size();
    collected.newQueryBegin = collected.pieces.size();
    if (!input.newPieces.empty()) (void)appendNonEmptyPieces(collected.pieces, input.newPieces);
    return collected;
}

std::string encoded(std::string_view text) {
    std::string result;
    appendPercentEncoded(result, text);
    return result;
}

// The normalized parameters of `request`, once its base string is seen to hold them: the
// method, the base URI and the parameters, the last two encoded, joined with "&".
std::string parametersOf(const NormalizedRequest& request) {
    const std::string parameters = request.normalizedParameters();
    const BaseStringParts parts = request.parts();
    EXPECT_EQ(signatureBaseString(parts),
              std::string(parts.method) + "&" + encoded(parts.baseURI) + "&" + encoded(parameters));
    return parameters;
}

std::string normalized(TQParameterNormalization normalization, const Input& input,
                       DecodedPairs decodedPairs = {}) {
    const NormalizedRequest request(normalization, "GET", nullptr, collected(input),
                                    std::move(decodedPairs));
    return parametersOf(request);
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) text += (i == 0 ? "" : "&") + pieces[i];
    return text;
}

struct Case {
    const char* name;
    std::string_view input;
    std::string_view expected;
};

// Expected texts from python3: b"&".join(sorted(INPUT.split(b"&"))), every piece as written,
// empty ones included, in the order of their bytes.
const Case kLegacyCases[] = {
    {"empty names and values", "=&a=&=a&a&", "&=&=a&a&a="},
    {"repeated names with their values in byte order", "a=2&a=10&a=1&a=1", "a=1&a=1&a=10&a=2"},
    {"a name that begins others sorts as the whole piece", "ab=1&a=1&a1=1&a_=1&a%20=1&a-=1&a.=1",
     "a%20=1&a-=1&a.=1&a1=1&a=1&a_=1&ab=1"},
    {"pieces shorter and longer than eight bytes with one prefix",
     "abcdefghi=1&abcdefgh&abcdefg=1&abcdefgh=1&abcdefgh=0&abcdefg&abcdefgh=~&abcdefgh=%2A",
     "abcdefg&abcdefg=1&abcdefgh&abcdefgh=%2A&abcdefgh=0&abcdefgh=1&abcdefgh=~&abcdefghi=1"},
    {"bytes from 0x80 on sort after ASCII", "\xc3\xa9=1&z=1&\x80=1&\x7f=1&\xff=1&~=1",
     "z=1&~=1&\x7f=1&\x80=1&\xc3\xa9=1&\xff=1"},
    {"'+', '%20' and a space stay as written", "a+b=1&a%20b=1&a b=1&a%2Bb=1&a%2bb=1",
     "a b=1&a%20b=1&a%2Bb=1&a%2bb=1&a+b=1"},
    {"lower-case escapes stay as written", "a=%2f&a=%2F&a=%2e&a=~", "a=%2F&a=%2e&a=%2f&a=~"},
    {"empty pieces come first, each signed", "&&b&&a", "&&&a&b"},
};

// The same pieces sign alike as a form body's offsets and as pieces of the query.
TEST(LegacyNormalization, SortsWholePiecesByTheirBytes) {
    for (const Case& c : kLegacyCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalized(kLegacy, {c.input, {}, {}, {}}), c.expected);
        EXPECT_EQ(normalized(kLegacy, {{}, c.input, {}, {}}), c.expected);
    }
}

// A form body beside the query pieces that enter only when new. Expected texts from python3:
// the old pieces (body, pieces, own) all kept, each new piece that none of them holds added
// once, b"&".join(sorted(...)).
TEST(LegacyNormalization, AddsEachNewPieceOnceWhenNoOtherHoldsIt) {
    const struct {
        const char* name;
        Input input;
        std::string_view expected;
    } kCases[] = {
        {"a piece the body holds", {"b=2&a=1", {}, {}, "a=1&c=3"}, "a=1&b=2&c=3"},
        {"a new piece repeated", {"b", {}, {}, "c&c&a&c"}, "a&b&c"},
        {"repeats in the body all stay", {"a&a&b", {}, {}, "a&b"}, "a&a&b"},
        {"new pieces in reverse order, most in the body",
         {"a&b&c&d", {}, {}, "d&c&b&a&e"},
         "a&b&c&d&e"},
        {"a piece the signer's own holds",
         {{}, {}, {"oauth_nonce=n"}, "oauth_nonce=n"},
         "oauth_nonce=n"},
        {"prefixes of a body piece",
         {"abcdefgh=1", {}, {}, "abcdefgh=12&abcdefgh&abcdefgh=1"},
         "abcdefgh&abcdefgh=1&abcdefgh=12"},
        {"bytes from 0x80 on", {"\x80=1", {}, {}, "\x80=1&\x7f=1&\xff"}, "\x7f=1&\x80=1&\xff"},
        {"repeated old pieces beside a new one", {{}, "x&x", {}, "x"}, "x&x"},
        {"an old piece beside repeated new ones", {{}, "x", {}, "x&x"}, "x"},
        {"old pieces beside a body", {"z", "y", {}, "y&z&x"}, "x&y&z"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalized(kLegacy, c.input), c.expected);
    }
}

// The method and the URL as written, the query and fragment cut; no URL gives an empty one.
TEST(LegacyNormalization, TakesMethodAndURLAsWritten) {
    const std::optional<URL> url = URL::parse("HTTP://Example.COM:80/P?q=1#f");
    ASSERT_TRUE(url.has_value());
    const NormalizedRequest request(kLegacy, "get", &*url, collected({}));
    EXPECT_EQ(request.parts().method, "get");
    EXPECT_EQ(request.parts().baseURI, "HTTP://Example.COM:80/P");
    const NormalizedRequest withoutURL(kLegacy, "get", nullptr, collected({}));
    EXPECT_EQ(withoutURL.parts().baseURI, "");
}

// The signer's own pieces sign as written, their values not encoded; encoded pieces before
// them and new ones after them too. Expected text from python3, as above.
TEST(LegacyNormalization, SignsTheSignersOwnPiecesAsWritten) {
    EXPECT_EQ(normalized(kLegacy,
                         {{},
                          "q=1&oauth_callback=http%3A%2F%2Fx%2F",
                          {"oauth_consumer_key=a+b%41 c/", "oauth_nonce=n~ =", "oauth_token=t&x"},
                          "z+z=%41"}),
              "oauth_callback=http%3A%2F%2Fx%2F&oauth_consumer_key=a+b%41 c/&oauth_nonce=n~ =&"
              "oauth_token=t&x&q=1&z+z=%41");
}

// OAuth Core 1.0 appendix A.5.1 (the query with the signer's pieces among them) and the
// published example of a form POST whose query enters only when new, with their base strings.
TEST(LegacyNormalization, WritesThePublishedBaseStrings) {
    const struct {
        const vectors::PublishedExample& example;
        Input input;
    } kCases[] = {
        {vectors::kPhotos,
         {{},
          "file=vacation.jpg&size=original",
          {"oauth_consumer_key=dpf43f3p2l4k3l03", "oauth_signature_method=HMAC-SHA1",
           "oauth_timestamp=1191242096", "oauth_nonce=kllo9940pd9333jh", "oauth_version=1.0",
           "oauth_token=nnch734d00sl2jdk"},
          {}}},
        {vectors::kTwitterStatusUpdate,
         {vectors::kTwitterStatusUpdate.formBody,
          {},
          {"oauth_consumer_key=xvz1evFS4wEEPTGEFPHBog", "oauth_signature_method=HMAC-SHA1",
           "oauth_timestamp=1318622958", "oauth_nonce=kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg",
           "oauth_version=1.0", "oauth_token=370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb"},
          "include_entities=true"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.example.url);
        const std::optional<URL> url = URL::parse(c.example.url);
        ASSERT_TRUE(url.has_value());
        for (const TQParameterNormalization normalization : {kLegacy, kRFC5849}) {
            const NormalizedRequest request(normalization, c.example.method, &*url,
                                            collected(c.input));
            (void)parametersOf(request);
            EXPECT_EQ(signatureBaseString(request.parts()), c.example.baseString) << normalization;
        }
    }
}

// Expected texts from python3-oauthlib:
//   signature.normalize_parameters(signature.collect_parameters(body=INPUT))
// except the rows marked "unquote_plus", which collect_parameters refuses for their raw bytes:
//   signature.normalize_parameters([(unquote_plus(name), unquote_plus(value)) for each piece])
const Case kRFC5849Cases[] = {
    {"empty names and values", "=&a=&=a&a&", "=&=a&a=&a="},
    {"repeated names with their values in byte order", "a=2&a=10&a=1&a=1", "a=1&a=1&a=10&a=2"},
    {"a name that begins others sorts first", "ab=1&a=1&a1=1&a_=1&a%20=1&a-=1&a.=1",
     "a=1&a%20=1&a-=1&a.=1&a1=1&a_=1&ab=1"},
    {"pairs shorter and longer than eight bytes with one prefix",
     "abcdefghi=1&abcdefgh&abcdefg=1&abcdefgh=1&abcdefgh=0&abcdefg&abcdefgh=~&abcdefgh=%2A",
     "abcdefg=&abcdefg=1&abcdefgh=&abcdefgh=%2A&abcdefgh=0&abcdefgh=1&abcdefgh=~&abcdefghi=1"},
    {"bytes from 0x80 on by their escapes", "%C3%A9=1&z=1&%7F=1&~=1&%E2%82%AC=1&%C2%80=1",
     "%7F=1&%C2%80=1&%C3%A9=1&%E2%82%AC=1&z=1&~=1"},
    {"'+' and '%20' are a space, '%2B' a plus", "a+b=1&a%20b=1&a%2Bb=1&a%2bb=2&a=+&a=%20%2B",
     "a=%20&a=%20%2B&a%20b=1&a%20b=1&a%2Bb=1&a%2Bb=2"},
    {"lower-case escapes in upper case", "a=%2f&a=%2F&a=%7e&b=%c3%a9&%c3%a9=b",
     "%C3%A9=b&a=%2F&a=%2F&a=~&b=%C3%A9"},
    {"escaped unreserved bytes decoded", "%41%2D=%7E&A-=~&%5F=%2E", "A-=~&A-=~&_=."},
    {"empty pieces sign nothing", "&&a=1&&", "a=1"},
    {"raw bytes encoded (unquote_plus)", "a b=1&a%20b=2&a*=(", "a%20b=1&a%20b=2&a%2A=%28"},
    {"raw UTF-8 encoded (unquote_plus)", "\xc3\xa9=1&~=1&\xc3\xa9=%7E", "%C3%A9=1&%C3%A9=~&~=1"},
};

// The same pieces sign alike as a form body's offsets, canonical ones sorted where they are,
// and as pieces of the query, each decoded.
TEST(RFC5849Normalization, DecodesEncodesAndSortsByNameThenValue) {
    for (const Case& c : kRFC5849Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalized(kRFC5849, {c.input, {}, {}, {}}), c.expected);
        EXPECT_EQ(normalized(kRFC5849, {{}, c.input, {}, {}}), c.expected);
    }
}

// RFC 5849 sections 3.4.1.1 and 3.4.1.3.2: the example request's query, its body and the
// signer's pieces, with the method in upper case and the base URI normalized.
TEST(RFC5849Normalization, ReproducesTheNormalizedParametersOfSection3_4_1_3_2) {
    const std::optional<URL> url =
        URL::parse("HTTP://Example.COM:80/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b");
    ASSERT_TRUE(url.has_value());
    const NormalizedRequest request(
        kRFC5849, "post", &*url,
        collected({"c2&a3=2+q",
                   "b5=%3D%253D&a3=a&c%40=&a2=r%20b",
                   {"oauth_consumer_key=9djdj82h48djs9d2", "oauth_token=kkk9d7dh3k39sjv7",
                    "oauth_signature_method=HMAC-SHA1", "oauth_timestamp=137131201",
                    "oauth_nonce=7d8f3e4a"},
                   {}}));
    EXPECT_EQ(parametersOf(request),
              "a2=r%20b&a3=2%20q&a3=a&b5=%3D%253D&c%40=&c2=&oauth_consumer_key=9djdj82h48djs9d2&"
              "oauth_nonce=7d8f3e4a&oauth_signature_method=HMAC-SHA1&oauth_timestamp=137131201&"
              "oauth_token=kkk9d7dh3k39sjv7");
    EXPECT_EQ(request.parts().method, "POST");
    EXPECT_EQ(request.parts().baseURI, "http://example.com/request");
    const NormalizedRequest withoutURL(kRFC5849, "post", nullptr, collected({}));
    EXPECT_EQ(withoutURL.parts().baseURI, "");
}

// The signer's own values are encoded as they are, never decoded, whether or not the
// parameters they came from are known; pieces before and after them are form pieces. Expected
// text from python3-oauthlib: signature.normalize_parameters([("q", "1"), ("oauth_callback",
// "http://x/"), ("oauth_consumer_key", "a+b%41 c/"), ("oauth_signature_method", "HMAC-SHA1"),
// ("oauth_timestamp", "137131201"), ("oauth_nonce", "n~ ="), ("oauth_version", "1.0"),
// ("oauth_token", "t&x"), ("z z", "A")])
TEST(RFC5849Normalization, EncodesTheSignersOwnValuesWithoutDecodingThem) {
    constexpr std::string_view kExpected =
        "oauth_callback=http%3A%2F%2Fx%2F&oauth_consumer_key=a%2Bb%2541%20c%2F&oauth_nonce=n~%20%"
        "3D&oauth_signature_method=HMAC-SHA1&oauth_timestamp=137131201&oauth_token=t%26x&oauth_"
        "version=1.0&q=1&z%20z=A";
    const AdditionalParameters additional = {{"oauth_callback", "http://x/"}};
    ProtocolValues values;
    values.consumerKey = "a+b%41 c/";
    values.signatureMethodName = "HMAC-SHA1";
    values.timestamp = "137131201";
    values.nonce = "n~ =";
    values.token = "t&x";
    values.additional = &additional;
    const ProtocolParameters protocol(values);
    for (const bool known : {false, true}) {
        SCOPED_TRACE(known ? "known parameters" : "unknown parameters");
        CollectedParameters pieces;
        pieces.pieces = {"q=1"};
        for (const std::string& piece : protocol.encodedAdditional())
            pieces.pieces.push_back(piece);
        pieces.protocolBegin = pieces.pieces.size();
        for (std::size_t i = 0; i < protocol.size(); ++i) pieces.pieces.push_back(protocol[i]);
        pieces.protocolEnd = pieces.pieces.size();
        pieces.pieces.push_back("z+z=%41");
        pieces.newQueryBegin = pieces.pieces.size();
        if (known) pieces.protocol = &protocol;
        const NormalizedRequest request(kRFC5849, "GET", nullptr, std::move(pieces));
        EXPECT_EQ(parametersOf(request), kExpected);
    }
}

// A verifier's protocol parameters arrive decoded, beside the request's own pieces. Expected
// text from python3-oauthlib: signature.normalize_parameters([("oauth_nonce", "a b"),
// ("oauth_consumer_key", "k"), ("b", "A")])
TEST(RFC5849Normalization, SortsDecodedPairsAmongThePieces) {
    EXPECT_EQ(normalized(kRFC5849, {{}, "b=%41", {}, {}},
                         {{"oauth_nonce", "a b"}, {"oauth_consumer_key", "k"}}),
              "b=A&oauth_consumer_key=k&oauth_nonce=a%20b");
    EXPECT_EQ(normalized(kRFC5849, {"b=%41", {}, {}, {}},
                         {{"oauth_nonce", "a b"}, {"oauth_consumer_key", "k"}}),
              "b=A&oauth_consumer_key=k&oauth_nonce=a%20b");
}

// Every list sorted at the size up to which items sort by insertion, one past it and well
// past it, in reverse order and with one eight-byte prefix, so that the order of whole texts
// decides. Expected: the pieces by std::sort, as their bytes (legacy) or as (name, value)
// pairs of canonical texts (RFC 5849).
TEST(NormalizedRequest, SortsEveryListAroundTheFewItemsCutOff) {
    for (const std::size_t count : {kFewItemsToSort, kFewItemsToSort + 1, 3 * kFewItemsToSort}) {
        SCOPED_TRACE(count);
        std::vector<std::string> texts;
        for (std::size_t i = count; i > 0; --i) {
            // Names "prefix__N", some a prefix of others, with values of every order.
            texts.push_back("prefix__" + std::to_string(i % 17) + "=" + std::to_string(i));
        }
        const std::string text = joined(texts);
        std::vector<std::string> bytes = texts;
        std::sort(bytes.begin(), bytes.end());
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const std::string& piece : texts) {
            const std::size_t equals = piece.find('=');
            pairs.emplace_back(piece.substr(0, equals), piece.substr(equals + 1));
        }
        std::sort(pairs.begin(), pairs.end());
        std::vector<std::string> byPairs;
        for (const auto& [name, value] : pairs) byPairs.push_back(name + "=" + value);

        EXPECT_EQ(normalized(kLegacy, {text, {}, {}, {}}), joined(bytes));
        EXPECT_EQ(normalized(kLegacy, {{}, text, {}, {}}), joined(bytes));
        EXPECT_EQ(normalized(kLegacy, {{}, {}, {}, text}), joined(bytes));
        EXPECT_EQ(normalized(kRFC5849, {text, {}, {}, {}}), joined(byPairs));
        EXPECT_EQ(normalized(kRFC5849, {{}, text, {}, {}}), joined(byPairs));

        // Every other piece in the body and all of them new, reversed: each enters once.
        std::string everyOther;
        for (std::size_t i = 0; i < texts.size(); i += 2) everyOther += texts[i] + "&";
        everyOther.pop_back();
        EXPECT_EQ(normalized(kLegacy, {everyOther, {}, {}, text}), joined(bytes));
    }
}

}  // namespace
}  // namespace tqoauth::detail
