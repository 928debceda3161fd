// ASCII-only helpers for protocol texts (header names, media types, escapes), independent of
// the process locale.
#ifndef TQOAUTH_SRC_PRIMITIVES_ASCII_H
#define TQOAUTH_SRC_PRIMITIVES_ASCII_H

#include <array>
#include <cstddef>
#include <string_view>

namespace tqoauth::detail {

// The hexadecimal digits of escapes, upper case as RFC 3986 section 2.1 recommends.
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

constexpr std::array<std::array<char, 2>, 256> makeLowerHexPairs() {
    constexpr char kDigits[] = "0123456789abcdef";
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t byte = 0; byte < pairs.size(); ++byte) {
        pairs[byte] = {kDigits[byte >> 4], kDigits[byte & 15]};
    }
    return pairs;
}

// Each byte's two hexadecimal digits in lower case, as nonces and digests are written.
inline constexpr std::array<std::array<char, 2>, 256> kLowerHexPairs = makeLowerHexPairs();

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The value of a hexadecimal digit in either case; -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char upper = asciiUpper(c);
    if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
    return -1;
}

constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

// Whether `text` contains `lowerCaseNeedle` (given in lower case) without regard to case.
constexpr bool containsIgnoringAsciiCase(std::string_view text, std::string_view lowerCaseNeedle) {
    if (lowerCaseNeedle.size() > text.size()) return false;
    for (std::size_t start = 0; start + lowerCaseNeedle.size() <= text.size(); ++start) {
        if (equalsIgnoringAsciiCase(text.substr(start, lowerCaseNeedle.size()), lowerCaseNeedle)) {
            return true;
        }
    }
    return false;
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_ASCII_H
