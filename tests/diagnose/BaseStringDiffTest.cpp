#include <tqoauth/TQBaseStringDiff.h>

#include "vectors/PublishedExamples.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tqoauth {
namespace {

using Kind = TQBaseStringDifferenceKind;

// RFC 5849 section 3.4.1.1, the example request's base string as the RFC prints it.
const std::string kRFC =
    "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%"
    "25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%"
    "26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%"
    "3Dkkk9d7dh3k39sjv7";
// OAuth Core 1.0, Appendix A.5.1.
const std::string kPhotos = vectors::kPhotos.baseString;

// `text` with its first `from` replaced by `to`; `text` itself when it holds no `from`, which
// leaves the row's two sides equal and fails it.
std::string changed(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The photos request with the oauth_callback of RFC 5849 section 2.1.
const std::string kPhotosWithCallback =
    changed(kPhotos, "%26oauth_consumer_key",
            "%26oauth_callback%3Dhttp%253A%252F%252Fprinter.example.com%252Fready"
            "%26oauth_consumer_key");

// A difference expected: its kind and texts its detail must name.
struct Expected {
    Kind kind;
    std::vector<std::string_view> named;
};

struct Row {
    const char* what;
    std::string ours;
    std::string theirs;
    std::vector<Expected> differences;
};

const Row kRows[] = {
    {"equal", kRFC, kRFC, {}},
    {"equal photos", kPhotos, kPhotos, {}},
    {"equal texts that are no base strings", "not one", "not one", {}},

    {"a proxy that terminates TLS rebuilds http for https",
     changed(kPhotos, "GET&http%3A", "GET&https%3A"),
     kPhotos,
     {{Kind::Scheme, {"\"https\"", "\"http\""}}}},
    {"scheme in upper case",
     kPhotos,
     changed(kPhotos, "GET&http", "GET&HTTP"),
     {{Kind::Scheme, {"\"HTTP\"", "case"}}}},
    {"a lower-case method",
     changed(kPhotos, "GET&", "get&"),
     kPhotos,
     {{Kind::Method, {"\"get\"", "case"}}}},
    {"another method", kPhotos, changed(kPhotos, "GET&", "POST&"), {{Kind::Method, {"\"POST\""}}}},
    {"host in another case",
     kPhotos,
     changed(kPhotos, "photos.example", "Photos.example"),
     {{Kind::Host, {"\"Photos.example.net\"", "case"}}}},
    {"another host",
     kPhotos,
     changed(kPhotos, "photos.example", "api.example"),
     {{Kind::Host, {"\"api.example.net\""}}}},

    {"the default port of http kept",
     kPhotos,
     changed(kPhotos, "example.net%2F", "example.net%3A80%2F"),
     {{Kind::Port, {"\":80\"", "default"}}}},
    {"the default port of https kept",
     changed(kPhotos, "http%3A%2F%2Fphotos.example.net%2F",
             "https%3A%2F%2Fphotos.example.net%3A443%2F"),
     changed(kPhotos, "http%3A", "https%3A"),
     {{Kind::Port, {"\":443\"", "default"}}}},
    {"a port on one side",
     kPhotos,
     changed(kPhotos, "example.net%2F", "example.net%3A8080%2F"),
     {{Kind::Port, {"\":8080\"", "none"}}}},
    {"a port beside an IP literal",
     changed(kPhotos, "photos.example.net%2F", "%5B%3A%3A1%5D%3A8080%2F"),
     changed(kPhotos, "photos.example.net%2F", "%5B%3A%3A1%5D%2F"),
     {{Kind::Port, {"\":8080\""}}}},

    {"a mount prefix",
     changed(kPhotos, "%2Fphotos&", "%2Fapi%2Fv1%2Fphotos&"),
     kPhotos,
     {{Kind::Path, {"\"/api/v1\""}}}},
    {"a trailing slash",
     kRFC,
     changed(kRFC, "%2Frequest&", "%2Frequest%2F&"),
     {{Kind::Path, {"\"/request/\"", "trailing slash"}}}},
    {"the path encoded differently",
     changed(kPhotos, "%2Fphotos&", "%2F~photos&"),
     changed(kPhotos, "%2Fphotos&", "%2F%257Ephotos&"),
     {{Kind::Path, {"\"/%7Ephotos\"", "encoded differently"}}}},
    {"another path",
     kPhotos,
     changed(kPhotos, "%2Fphotos&", "%2Fpictures&"),
     {{Kind::Path, {"\"/pictures\""}}}},

    {"a body's plus sign read as a plus",
     kRFC,
     changed(kRFC, "2%2520q", "2%252Bq"),
     {{Kind::ValueEncoding, {"\"a3\"", "\"+\" read as a space in ours"}}}},
    {"a callback encoded twice",
     changed(kPhotosWithCallback, "http%253A%252F%252Fprinter.example.com%252F",
             "http%25253A%25252F%25252Fprinter.example.com%25252F"),
     kPhotosWithCallback,
     {{Kind::ValueEncoding, {"\"oauth_callback\"", "ours encodes it once more"}}}},
    {"lower-case hex",
     kRFC,
     changed(kRFC, "b5%3D%253D%25253D", "b5%3D%253d%25253d"),
     {{Kind::ValueEncoding, {"\"b5\"", "lower-case hex digits in theirs"}}}},
    {"a space left raw",
     kRFC,
     changed(kRFC, "r%2520b", "r%20b"),
     {{Kind::ValueEncoding, {"\"a2\"", "theirs leaves \" \" unencoded"}}}},
    {"an unreserved character escaped",
     kRFC,
     changed(kRFC, "7d8f3e4a", "7d8f3e4%2561"),
     {{Kind::ValueEncoding, {"\"oauth_nonce\"", "theirs escapes \"a\""}}}},
    {"a name encoded differently",
     kRFC,
     changed(kRFC, "c%2540%3D", "c%40%3D"),
     {{Kind::ValueEncoding, {"\"c%40\"", "\"c@\""}}}},
    {"a name encoded differently that moves its pair",
     kRFC,
     changed(kRFC, "c%2540%3D%26c2%3D%26", "c2%3D%26c%40%3D%26"),
     {{Kind::ValueEncoding, {"\"c@\""}}}},
    {"a value encoded four times more",
     kPhotos,
     changed(kPhotos, "vacation.jpg", "vacation%252525252Ejpg"),
     {{Kind::ValueEncoding, {"\"file\"", "four times more"}}}},
    {"a value encoded five times more is another value",
     kPhotos,
     changed(kPhotos, "vacation.jpg", "vacation%25252525252Ejpg"),
     {{Kind::MissingParameter, {"\"file=vacation.jpg\""}},
      {Kind::ExtraParameter, {"\"file=vacation%252525252Ejpg\""}}}},

    {"a form body not read",
     kRFC,
     changed(changed(kRFC, "a3%3D2%2520q%26", ""), "c2%3D%26", ""),
     {{Kind::BodyParameters, {R"("a3", "c2")", "provider did not read"}}}},
    {"a form body not signed",
     kPhotos,
     changed(kPhotos, "%26size%3Doriginal", "%26size%3Doriginal%26status%3Dsent"),
     {{Kind::BodyParameters, {"\"status\"", "client did not sign"}}}},
    {"parameters for an empty list",
     "GET&http%3A%2F%2Fexample.com%2F&",
     "GET&http%3A%2F%2Fexample.com%2F&a%3D1",
     {{Kind::BodyParameters, {"\"a\""}}}},
    {"a protocol parameter missing beside a body's",
     kRFC,
     changed(changed(kRFC, "c2%3D%26", ""), "%26oauth_token%3Dkkk9d7dh3k39sjv7", ""),
     {{Kind::MissingParameter, {"\"c2=\""}},
      {Kind::MissingParameter, {"\"oauth_token=kkk9d7dh3k39sjv7\""}}}},
    {"a parameter missing and another extra",
     kRFC,
     changed(kRFC, "c2%3D%26", "d%3D1%26"),
     {{Kind::MissingParameter, {"\"c2=\""}}, {Kind::ExtraParameter, {"\"d=1\""}}}},
    {"a parameter missing beside another encoded differently",
     kRFC,
     changed(changed(kRFC, "c2%3D%26", ""), "r%2520b", "r%20b"),
     {{Kind::ValueEncoding, {"\"a2\""}}, {Kind::MissingParameter, {"\"c2=\""}}}},
    {"a callback left out",
     kPhotosWithCallback,
     kPhotos,
     {{Kind::MissingParameter, {"\"oauth_callback=http%3A%2F%2Fprinter.example.com%2Fready\""}}}},

    {"a realm signed",
     kPhotos,
     changed(kPhotos, "%26size", "%26realm%3DPhotos%26size"),
     {{Kind::Realm, {"\"realm=Photos\"", "theirs"}}}},
    {"realms that differ",
     changed(kPhotos, "%26size", "%26realm%3DA%26size"),
     changed(kPhotos, "%26size", "%26realm%3DB%26size"),
     {{Kind::MissingParameter, {"\"realm=A\""}}, {Kind::ExtraParameter, {"\"realm=B\""}}}},
    {"oauth_version left out",
     kPhotos,
     changed(kPhotos, "%26oauth_version%3D1.0", ""),
     {{Kind::Version, {"\"oauth_version=1.0\"", "ours"}}}},
    {"versions that differ",
     kPhotos,
     changed(kPhotos, "oauth_version%3D1.0", "oauth_version%3D2.0"),
     {{Kind::MissingParameter, {"\"oauth_version=1.0\""}},
      {Kind::ExtraParameter, {"\"oauth_version=2.0\""}}}},
    {"pairs sorted by name alone",
     kRFC,
     changed(kRFC, "a3%3D2%2520q%26a3%3Da", "a3%3Da%26a3%3D2%2520q"),
     {{Kind::ParameterOrder, {"\"a3=2%20q\"", "\"a3=a\""}}}},
    {"several parts in their order",
     kPhotos,
     changed(changed(kPhotos, "GET&http%3A", "get&https%3A"), "%26oauth_version%3D1.0", ""),
     {{Kind::Method, {"\"get\""}}, {Kind::Scheme, {"\"https\""}}, {Kind::Version, {}}}},

    {"two parts",
     kPhotos,
     "GET&http%3A%2F%2Fphotos.example.net%2Fphotos",
     {{Kind::NotABaseString, {"theirs", "2 parts"}}}},
    {"a raw space, and nothing else compared",
     kRFC,
     changed(kRFC, "r%2520b", "r b"),
     {{Kind::NotABaseString, {"theirs", "raw space"}}}},
    {"a raw reserved character",
     "GET&http://example.com/&",
     kPhotos,
     {{Kind::NotABaseString, {"ours", "raw \":\""}}}},
    {"a bad escape",
     kPhotos,
     changed(kPhotos, "%3A", "%zz"),
     {{Kind::NotABaseString, {"theirs", "bad escape \"%zz\""}}}},
    {"an escape cut short",
     kPhotos,
     kPhotos + "%2",
     {{Kind::NotABaseString, {"theirs", "bad escape \"%2\""}}}},
    {"a lower-case escape",
     kPhotos,
     changed(kPhotos, "%3A", "%3a"),
     {{Kind::NotABaseString, {"theirs", "\"%3a\""}}}},
    {"an unreserved character escaped",
     kPhotos,
     changed(kPhotos, "GET", "%47ET"),
     {{Kind::NotABaseString, {"theirs", "\"%47\""}}}},
    {"a query in the URI",
     kPhotos,
     changed(kPhotos, "%2Fphotos&", "%2Fphotos%3Fsize%3Doriginal&"),
     {{Kind::NotABaseString, {"theirs", "\"http://photos.example.net/photos?size=original\""}}}},
    {"a parameter without \"=\"",
     kRFC,
     changed(kRFC, "c2%3D%26", "c2%26"),
     {{Kind::NotABaseString, {"theirs", "\"c2\""}}}},
    {"neither side a base string",
     "GET",
     "GET&&&",
     {{Kind::NotABaseString, {"ours", "1 parts"}}, {Kind::NotABaseString, {"theirs", "4 parts"}}}},
};

TEST(BaseStringDiffTest, NamesEachDifferenceOfTheProvidersBaseString) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        const std::vector<TQBaseStringDifference> found = compareBaseStrings(row.ours, row.theirs);
        ASSERT_EQ(found.size(), row.differences.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(found[i].detail);
            EXPECT_EQ(found[i].kind, row.differences[i].kind);
            for (const std::string_view named : row.differences[i].named) {
                EXPECT_NE(found[i].detail.find(named), std::string::npos) << named;
            }
        }
    }
}

}  // namespace
}  // namespace tqoauth
