#include "normalize/DecodedParameters.h"

#include "normalize/Parameters.h"
#include "primitives/PercentEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tqoauth::detail {
namespace {

// The normalized parameter text (RFC 5849 section 3.4.1.3.2) of the pairs: each name and value
// encoded unless held encoded, "=" between them, "&" between pairs.
std::string normalizedText(const DecodedPairs& pairs) {
    std::string text;
    for (const DecodedPair& pair : pairs) {
        if (!text.empty()) text += '&';
        if (pair.nameIsEncoded) {
            text += pair.name;
        } else {
            appendEscaped(text, pair.name, kPercentEncoding);
        }
        text += '=';
        if (pair.valueIsEncoded) {
            text += pair.value;
        } else {
            appendEscaped(text, pair.value, kPercentEncoding);
        }
    }
    return text;
}

std::string normalizedFormBody(std::string_view body) {
    DecodedParameters parameters({}, nonEmptyPieceCount(body), body.size());
    forEachPiece(body, [&parameters](std::string_view piece) { parameters.addFormPiece(piece); });
    parameters.sort();
    return normalizedText(parameters.pairs());
}

struct FormBodyCase {
    std::string_view body;
    std::string_view normalized;
};

// Expected texts from python3-oauthlib:
//   signature.normalize_parameters(signature.collect_parameters(body=BODY))
// except the undecodable "%zz", which oauthlib drops whole; this code keeps the piece as written,
// as urllib.parse.unquote_plus("%zz") does, so its "%" is encoded.
TEST(DecodedParameters, NormalizesFormBodiesAsOauthlibDoes) {
    const FormBodyCase cases[] = {
        {"a=b&c=d", "a=b&c=d"},
        {"", ""},
        {"&&", ""},
        {"a+b=c+d", "a%20b=c%20d"},
        {"a%2Bb=c%2bd", "a%2Bb=c%2Bd"},
        {"a=1%", "a=1%25"},
        {"a=%zz", "a=%25zz"},
        {"b=2&a=1&a=0", "a=0&a=1&b=2"},
        {"a=&a", "a=&a="},
        {"a&a=", "a=&a="},
        {"=x&x=", "=x&x="},
        {"a=b=c", "a=b%3Dc"},
        {"%41=%7E", "A=~"},
        {"c=%E2%82%AC&c=~", "c=%E2%82%AC&c=~"},
        // Sorted by the encodings: "%C3%A9" before "~", though its decoded bytes come after.
        {"~=2&%C3%A9=1", "%C3%A9=1&~=2"},
        {"%7E=2&%c3%a9=1", "%C3%A9=1&~=2"},
        {"a=x&a+b=y", "a=x&a%20b=y"},
        // The same past the eight bytes that the sort's keys hold, where the comparison decides.
        {"abcdefgh%7E=2&abcdefgh%c3%a9=1", "abcdefgh%C3%A9=1&abcdefgh~=2"},
        {"abcdefgh=%7E&abcdefgh=%c3%a9", "abcdefgh=%C3%A9&abcdefgh=~"},
    };
    for (const FormBodyCase& c : cases) {
        EXPECT_EQ(normalizedFormBody(c.body), c.normalized) << c.body;
    }
}

// Pairs handed over decoded are encoded in the base string, unless flagged as held encoded.
TEST(DecodedParameters, EncodesDecodedPairsUnlessFlaggedEncoded) {
    DecodedPairs given = {{"b c", "x/y"}, {"a", "%41", true, true}};
    DecodedParameters parameters(std::move(given), 0, 0);
    parameters.sort();
    EXPECT_EQ(normalizedText(parameters.pairs()), "a=%41&b%20c=x%2Fy");
}

}  // namespace
}  // namespace tqoauth::detail
