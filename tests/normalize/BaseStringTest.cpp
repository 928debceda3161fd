#include "normalize/BaseString.h"

#include "normalize/BodyPieces.h"
#include "normalize/DecodedParameters.h"
#include "normalize/Parameters.h"
#include "vectors/PublishedExamples.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tqoauth::detail {
namespace {

// RFC 5849 section 3.4.1.1, the request's base string as the RFC prints it; python3-oauthlib
// gives the same text:
//   signature.signature_base_string("POST", signature.base_string_uri(URL),
//       signature.normalize_parameters(signature.collect_parameters(uri_query=QUERY,
//           body="c2&a3=2+q", headers={"Authorization": HEADER})))
constexpr std::string_view kQuery = "b5=%3D%253D&a3=a&c%40=&a2=r%20b";
constexpr std::string_view kProtocolPieces[] = {
    "oauth_consumer_key=9djdj82h48djs9d2",
    "oauth_token=kkk9d7dh3k39sjv7",
    "oauth_signature_method=HMAC-SHA1",
    "oauth_timestamp=137131201",
    "oauth_nonce=7d8f3e4a",
};
constexpr std::string_view kRFCBaseString =
    "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%"
    "25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%"
    "3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%"
    "3Dkkk9d7dh3k39sjv7";
// hmac.new(b"j49sk3j29djd&dh893hdasih9", BASE_STRING, hashlib.sha1).hexdigest() in python3.
constexpr std::string_view kHMACKey = "j49sk3j29djd&dh893hdasih9";
constexpr std::string_view kRFCBaseStringHMACSHA1 = "afafd32636c23abf7bffe514d0db2f4a77bbb398";

std::string hex(const Digest& digest) {
    std::string text;
    char byte[3];
    for (std::size_t i = 0; i < digest.size; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", digest.bytes[i]);
        text += byte;
    }
    return text;
}

// The RFC's parameters as decoded pairs, with those of `canonicalBody` left to the body pieces
// the pairs are merged with and the others of `body` decoded among the pairs.
struct RFCParameters {
    std::string_view body;
    std::string_view canonicalBody;
    DecodedParameters decoded{{}, 16, body.size()};
    BodyPieces bodyPieces;
    // The default normalization's lists, empty in this mode.
    std::vector<std::string_view> noPieces;
    BodyPieces noBodyPieces;

    RFCParameters(std::string_view decodedBody, std::string_view canonicalBodyText)
        : body(decodedBody), canonicalBody(canonicalBodyText) {
        forEachPiece(kQuery, [this](std::string_view piece) { decoded.addFormPiece(piece); });
        forEachPiece(body, [this](std::string_view piece) { decoded.addFormPiece(piece); });
        for (std::string_view piece : kProtocolPieces) decoded.addOwnProtocolPiece(piece, false);
        decoded.sort();
        appendNonEmptyBodyPieces(bodyPieces, canonicalBody);
        sortCanonicalPairs(canonicalBody, bodyPieces);
    }

    [[nodiscard]] BaseStringParts parts() const {
        return {"POST", "http://example.com/request", MergedPieces{noPieces, {}, noBodyPieces},
                MergedPairs{decoded.pairs(), canonicalBody, bodyPieces}};
    }
};

// The body's parameters decoded among the others, or left as canonical body pieces ("c2" and
// "a3=2%20q", the RFC's "c2&a3=2+q" in its canonical encoding) merged with them.
TEST(SignatureBaseString, WritesTheBaseStringOfRFC5849Section3_4_1_1) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"c2&a3=2+q", ""},
        {"", "c2&a3=2%20q"},
        {"c2", "a3=2%20q"},
    };
    for (const auto& [decodedBody, canonicalBody] : cases) {
        const RFCParameters parameters(decodedBody, canonicalBody);
        EXPECT_EQ(signatureBaseString(parameters.parts()), kRFCBaseString)
            << decodedBody << " | " << canonicalBody;
        std::string failure;
        const std::optional<Digest> digest =
            hmacOfBaseString(DigestAlgorithm::SHA1, kHMACKey, parameters.parts(), failure);
        ASSERT_TRUE(digest.has_value()) << failure;
        EXPECT_EQ(hex(*digest), kRFCBaseStringHMACSHA1) << decodedBody << " | " << canonicalBody;
    }
}

// OAuth Core 1.0 Appendix A.5.1 in the default normalization: the query's pieces and the
// signer's, sorted as written, joined with "&" and encoded once; the HMAC-SHA1 of A.5.2 (its
// base64 "tR3+Ty81lMeYAr/Fid0kMTYa/WM=" in hex) under the example's consumer and token secrets.
TEST(SignatureBaseString, WritesThePhotosExampleFromPiecesAsWritten) {
    Pieces pieces = {"size=original",
                     "file=vacation.jpg",
                     "oauth_consumer_key=dpf43f3p2l4k3l03",
                     "oauth_token=nnch734d00sl2jdk",
                     "oauth_signature_method=HMAC-SHA1",
                     "oauth_timestamp=1191242096",
                     "oauth_nonce=kllo9940pd9333jh",
                     "oauth_version=1.0"};
    sortPieces(pieces);
    const BodyPieces noBodyPieces;
    const DecodedPairs noPairs;
    const BaseStringParts parts{"GET", "http://photos.example.net/photos",
                                MergedPieces{pieces, {}, noBodyPieces},
                                MergedPairs{noPairs, {}, noBodyPieces}};
    EXPECT_EQ(signatureBaseString(parts), vectors::kPhotos.baseString);
    std::string failure;
    const std::optional<Digest> digest = hmacOfBaseString(
        DigestAlgorithm::SHA1, "kd94hf93k423kf44&pfkkdhi9sl3r4s00", parts, failure);
    ASSERT_TRUE(digest.has_value()) << failure;
    EXPECT_EQ(hex(*digest), "b51dfe4f2f3594c79802bfc589dd2431361afd63");
}

}  // namespace
}  // namespace tqoauth::detail
