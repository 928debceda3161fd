// Decoding of application/x-www-form-urlencoded names and values (HTML 4.01 section 17.13.4).
#ifndef TQOAUTH_SRC_PRIMITIVES_FORMDECODING_H
#define TQOAUTH_SRC_PRIMITIVES_FORMDECODING_H

#include <optional>
#include <string>
#include <string_view>

namespace tqoauth::detail {

// `text` with "+" read as a space and every %XX (either case) as its byte; std::nullopt when a
// "%" is not followed by two hexadecimal digits.
[[nodiscard]] std::optional<std::string> formDecoded(std::string_view text);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_FORMDECODING_H
