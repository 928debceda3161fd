#include "verify/AuthorizationHeader.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "primitives/Ascii.h"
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
// Names are letters, digits and "_" (oauth_nonce), told sixteen bytes a step where the processor
// allows; the other token characters, "%" among them, are read one by one from the first byte
// that is none of those.
struct Token {
    std::size_t length = 0;
    bool holdsPercent = false;
};

Token tokenAtStart(std::string_view text) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const auto within = [](__m128i v, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i word =
            _mm_or_si128(_mm_or_si128(within(v, 'a', 'z'), within(v, 'A', 'Z')),
                         _mm_or_si128(within(v, '0', '9'), _mm_cmpeq_epi8(v, _mm_set1_epi8('_'))));
        const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(word)) & 0xFFFF;
        if (others != 0) {
            i += static_cast<std::size_t>(__builtin_ctz(others));
            break;
        }
    }
#endif
    bool holdsPercent = false;
    for (; i < text.size() && isTokenCharacter(text[i]); ++i) holdsPercent |= text[i] == '%';
    return {i, holdsPercent};
}

void skipSpaces(std::string_view& text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
}

// A header is printable ASCII, tabs allowed: no control byte, no DEL, nothing from 0x80 on.
bool isUnprintable(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte >= 0x7f;
}

// Where the first '"' of `text` stands (npos without one), and whether a "%" or a byte that no
// header may hold comes before it: sixteen bytes a step where the processor allows.
struct QuotedText {
    std::size_t close = std::string_view::npos;
    bool holdsEscape = false;
    bool holdsUnprintable = false;
};

QuotedText findClosingQuote(std::string_view text) {
    QuotedText found;
    std::size_t i = 0;
#if defined(__SSE2__)
    const auto lanes = [](__m128i mask) { return static_cast<unsigned>(_mm_movemask_epi8(mask)); };
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const unsigned quotes = lanes(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')));
        const unsigned percents = lanes(_mm_cmpeq_epi8(block, _mm_set1_epi8('%')));
        // Bytes from 0x80 on compare as negative, so "below 0x20" takes them too.
        const unsigned unprintable =
            lanes(_mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\t')),
                                                _mm_cmplt_epi8(block, _mm_set1_epi8(0x20))),
                               _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7f))));
        if (quotes != 0) {
            // The lanes below the lowest quote.
            const unsigned before = (quotes ^ (quotes - 1)) & ~quotes;
            found.holdsEscape |= (percents & before) != 0;
            found.holdsUnprintable |= (unprintable & before) != 0;
            found.close = i + static_cast<std::size_t>(__builtin_ctz(quotes));
            return found;
        }
        found.holdsEscape |= percents != 0;
        found.holdsUnprintable |= unprintable != 0;
    }
#endif
    for (; i < text.size(); ++i) {
        if (text[i] == '"') {
            found.close = i;
            return found;
        }
        found.holdsEscape |= text[i] == '%';
        found.holdsUnprintable |= isUnprintable(text[i]);
    }
    return found;
}

}  // namespace

std::optional<bool> parseAuthorizationHeader(std::string_view value, NamedViews& parameters) {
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
        const QuotedText quoted = findClosingQuote(value);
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
        if (name != "realm") parameters.add(name, text);
    }
}

}  // namespace tqoauth::detail
