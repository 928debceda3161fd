// Decoding of application/x-www-form-urlencoded names and values (HTML 4.01 section 17.13.4).
#ifndef TQOAUTH_SRC_PRIMITIVES_FORMDECODING_H
#define TQOAUTH_SRC_PRIMITIVES_FORMDECODING_H

#include <optional>
#include <string>
#include <string_view>

namespace tqoauth::detail {

// `text` with every %XX (either case) read as its byte, and "+" as a space when `plusIsSpace`
// (form encoding); std::nullopt when a "%" is not followed by two hexadecimal digits.
[[nodiscard]] std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace);

// Form decoding: percentDecoded with "+" as a space.
[[nodiscard]] inline std::optional<std::string> formDecoded(std::string_view text) {
    return percentDecoded(text, true);
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_FORMDECODING_H
