#include "verify/AuthorizationHeaderParser.h"

#include <array>

#include "primitives/Ascii.h"
#include "primitives/ByteScan.h"
#include "primitives/FormDecoding.h"

namespace tqoauth::detail {
namespace {

// The characters of an HTTP token (RFC 7230 section 3.2.6), by byte value.
constexpr std::array<bool, 256> makeTokenCharacters() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
    for (const char c : std::string_view("!#$%&'*+-.^_`|~")) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}

constexpr std::array<bool, 256> kTokenCharacters = makeTokenCharacters();

bool isTokenCharacter(char c) { return kTokenCharacters[static_cast<unsigned char>(c)]; }

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// How many bytes at the start of `text` are token characters, and whether a "%" is among them.
// Names are letters, digits and "_" (oauth_nonce), told sixteen bytes a step; the other token
// characters, "%" among them, are read one by one from the first byte that is none of those.
struct Token {
    std::size_t length = 0;
    bool holdsPercent = false;
};

Token tokenAtStart(std::string_view text) {
    bool holdsPercent = false;
    std::size_t i = wordLength(text);
    for (; i < text.size() && isTokenCharacter(text[i]); ++i) holdsPercent |= text[i] == '%';
    return {i, holdsPercent};
}

void skipSpaces(std::string_view& text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
}

}  // namespace

std::optional<bool> parseAuthorizationHeader(std::string_view value, ProtocolPairs& parameters) {
    skipSpaces(value);
    constexpr std::string_view kScheme = "oauth";
    const bool scheme = value.size() >= kScheme.size() &&
                        equalsIgnoringAsciiCase(value.substr(0, kScheme.size()), kScheme) &&
                        (value.size() == kScheme.size() || isSpace(value[kScheme.size()]));
    if (!scheme) return false;
    value.remove_prefix(kScheme.size());
    // Every byte after the scheme is read as a space, a separator, a name's token character or a
    // quoted value's, and the values are checked for bytes no header holds: a header holding one
    // anywhere is refused.
    bool first = true;
    while (true) {
        skipSpaces(value);
        if (value.empty()) return true;
        if (!first) {
            if (value.front() != ',') return std::nullopt;
            value.remove_prefix(1);
            skipSpaces(value);
        }
        first = false;
        const Token token = tokenAtStart(value);
        if (token.length == 0) return std::nullopt;
        std::string_view name = value.substr(0, token.length);
        value.remove_prefix(token.length);
        if (value.size() < 2 || value[0] != '=' || value[1] != '"') return std::nullopt;
        value.remove_prefix(2);
        const QuoteScan quoted = scanToQuote(value);
        if (quoted.close == std::string_view::npos || quoted.holdsUnprintable) return std::nullopt;
        std::string_view text = value.substr(0, quoted.close);
        value.remove_prefix(quoted.close + 1);
        // Names and values percent-decoded once, as RFC 5849 section 3.5.1 encodes them; no "+"
        // rule.
        const auto decode = [&parameters](std::string_view& encoded) {
            const std::optional<std::string_view> decoded = parameters.decoded(encoded, false);
            if (decoded) encoded = *decoded;
            return decoded.has_value();
        };
        if (token.holdsPercent && !decode(name)) return std::nullopt;
        if (quoted.holdsEscape && !decode(text)) return std::nullopt;
        if (name != "realm") {
            parameters.add(name, text);
        } else {
            parameters.realm = text;
        }
    }
}

}  // namespace tqoauth::detail
