/*
 * Runs one table of headers through `parseAuthorizationHeader` and checks its three-way answer:
 * true, false or no value. Where true is expected, the decoded pairs must also match in order. The
 * accepted rows cover spacing, escapes, repeated names and long runs of plain bytes; the refused
 * ones each break the grammar in one place.
 */
#include "verify/AuthorizationHeaderParser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tqoauth::detail {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Whether the scheme is OAuth (std::nullopt for a broken OAuth header), then the pairs read.
TEST(AuthorizationHeaderParser, ReadsTheSchemeAndEachPair) {
    const std::string kSixteen = "0123456789abcdef";  // one step of the wide reads
    // `pairs` counts only where `oauth` is true. Values are decoded in a single pass: in
    // "c%2B+%2541" the %2B gives "+", the bare "+" stays, and %25 gives a "%" that is not joined
    // with the "41" after it, hence "c++%41". Names are decoded before the realm is recognized, so
    // "r%65alm" is dropped too.
    const struct {
        const char* name;
        std::string header;
        std::optional<bool> oauth;
        Pairs pairs;
    } cases[] = {
        {"scheme alone", "OAuth", true, {}},
        {"spaces around", "  oauth \t a=\"1\"  ", true, {{"a", "1"}}},
        {"tab after the scheme", "OAuth\ta=\"1\"", true, {{"a", "1"}}},
        {"empty value", R"(OAuth a="")", true, {{"a", ""}}},
        {"no space after a comma", R"(OAuth a="1",b="2")", true, {{"a", "1"}, {"b", "2"}}},
        {"spaces before a comma", "OAuth a=\"1\" \t, b=\"2\"", true, {{"a", "1"}, {"b", "2"}}},
        {"a name twice, both kept", R"(OAuth a="1", a="2")", true, {{"a", "1"}, {"a", "2"}}},
        {"realm left out", R"(OAuth realm="r", a="1", realm="s")", true, {{"a", "1"}}},
        {"realm escaped, left out too", R"(OAuth r%65alm="r")", true, {}},
        {"escapes decoded once, + kept", R"(OAuth a%20b="c%2B+%2541")", true, {{"a b", "c++%41"}}},
        {"escape after sixteen bytes, a quote in the same step",
         "OAuth x" + kSixteen + "%41=\"" + kSixteen + "%41\", b=\"" + kSixteen + "\"",
         true,
         {{"x" + kSixteen + "A", kSixteen + "A"}, {"b", kSixteen}}},
        {"quote after sixteen bytes",
         "OAuth a=\"" + kSixteen + kSixteen + "\"",
         true,
         {{"a", kSixteen + kSixteen}}},
        {"no scheme", "", false, {}},
        {"another scheme", "Basic a=\"1\"", false, {}},
        {"scheme run into a name", R"(OAutha="1")", false, {}},
        {"scheme cut short", "OAut", false, {}},
        {"trailing comma", R"(OAuth a="1",)", std::nullopt, {}},
        {"leading comma", R"(OAuth , a="1")", std::nullopt, {}},
        {"two commas", R"(OAuth a="1",, b="2")", std::nullopt, {}},
        {"space before =", R"(OAuth a ="1")", std::nullopt, {}},
        {"unquoted value", "OAuth a=1", std::nullopt, {}},
        {"no value", "OAuth a=", std::nullopt, {}},
        {"unterminated", R"(OAuth a="1)", std::nullopt, {}},
        {"no comma", R"(OAuth a="1" b="2")", std::nullopt, {}},
        {"bad escape in a value", R"(OAuth a="%4")", std::nullopt, {}},
        {"bad escape ending a name", R"(OAuth a%="1")", std::nullopt, {}},
        {"control byte in a value", "OAuth a=\"1\x01\"", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so no pairs carry over from the header before.
        ProtocolPairs parameters;
        // An empty optional equals neither true nor false, so a broken OAuth header cannot pass
        // for another scheme.
        EXPECT_EQ(parseAuthorizationHeader(c.header, parameters), c.oauth);
        // Skips both false and no value; testing only for a value would let the false rows
        // through.
        if (c.oauth != true) continue;
        Pairs read;
        // Copied into a vector rather than a map, so order and repeated names take part in the
        // comparison.
        for (const DecodedPair& pair : parameters.pairs) read.emplace_back(pair.name, pair.value);
        EXPECT_EQ(read, c.pairs);
    }
}

}  // namespace
}  // namespace tqoauth::detail
