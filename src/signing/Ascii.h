// ASCII-only case folding for protocol texts (header names, media types), independent of
// the process locale.
#ifndef TQOAUTH_SRC_SIGNING_ASCII_H
#define TQOAUTH_SRC_SIGNING_ASCII_H

#include <string_view>

namespace tqoauth::detail {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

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

#endif  // TQOAUTH_SRC_SIGNING_ASCII_H
