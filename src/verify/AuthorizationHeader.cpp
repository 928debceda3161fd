#include "verify/AuthorizationHeader.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "primitives/Ascii.h"
#include "primitives/FormDecoding.h"
#include "primitives/PrintableAscii.h"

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

void skipSpaces(std::string_view& text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
}

// Where the first '"' of `text` stands (npos without one), and whether a "%" comes before it:
// sixteen bytes a step where the processor allows.
struct QuotedText {
    std::size_t close = std::string_view::npos;
    bool holdsEscape = false;
};

QuotedText findClosingQuote(std::string_view text) {
    QuotedText found;
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const auto quotes =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('"'))));
        const auto percents =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('%'))));
        if (quotes != 0) {
            // The percents below the lowest quote.
            found.holdsEscape |= (percents & (quotes ^ (quotes - 1)) & ~quotes) != 0;
            found.close = i + static_cast<std::size_t>(__builtin_ctz(quotes));
            return found;
        }
        found.holdsEscape |= percents != 0;
    }
#endif
    for (; i < text.size(); ++i) {
        if (text[i] == '"') {
            found.close = i;
            return found;
        }
        found.holdsEscape |= text[i] == '%';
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
    if (!isPrintableAsciiOrTab(value)) return std::nullopt;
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
        std::size_t nameEnd = 0;
        while (nameEnd < value.size() && isTokenCharacter(value[nameEnd])) ++nameEnd;
        if (nameEnd == 0) return std::nullopt;
        const std::string_view name = value.substr(0, nameEnd);
        value.remove_prefix(nameEnd);
        if (value.size() < 2 || value[0] != '=' || value[1] != '"') return std::nullopt;
        value.remove_prefix(2);
        const QuotedText quoted = findClosingQuote(value);
        if (quoted.close == std::string_view::npos) return std::nullopt;
        std::string_view text = value.substr(0, quoted.close);
        value.remove_prefix(quoted.close + 1);
        if (quoted.holdsEscape) {
            // Percent-decoded once, as RFC 5849 section 3.5.1 encodes the values; no "+" rule.
            const std::optional<std::string_view> decoded = parameters.decoded(text, false);
            if (!decoded) return std::nullopt;
            text = *decoded;
        }
        if (name != "realm") parameters.add(name, text);
    }
}

}  // namespace tqoauth::detail
