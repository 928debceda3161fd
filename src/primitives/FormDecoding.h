// Decoding of application/x-www-form-urlencoded names and values (HTML 4.01 section 17.13.4).
#ifndef TQOAUTH_SRC_PRIMITIVES_FORMDECODING_H
#define TQOAUTH_SRC_PRIMITIVES_FORMDECODING_H

#include <optional>
#include <string>
#include <string_view>

namespace tqoauth::detail {

// Writes `text` to `out` with every %XX (either case) read as its byte, and "+" as a space when
// `plusIsSpace` (form encoding); `out` needs room for text.size() bytes. Returns the position
// after the decoded bytes, or null when a "%" is not followed by two hexadecimal digits (what
// was written before it stays).
[[nodiscard]] char* writePercentDecoded(char* out, std::string_view text, bool plusIsSpace);

// The same as a text; std::nullopt when an escape cannot be decoded.
[[nodiscard]] std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace);

// Form decoding: percentDecoded with "+" as a space.
[[nodiscard]] inline std::optional<std::string> formDecoded(std::string_view text) {
    return percentDecoded(text, true);
}

// Whether form decoding changes `text`: it holds a "%" or a "+".
[[nodiscard]] inline bool holdsFormEscapes(std::string_view text) {
    for (const char c : text) {
        if (c == '%' || c == '+') return true;
    }
    return false;
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_FORMDECODING_H
