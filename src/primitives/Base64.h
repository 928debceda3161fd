// Base64 (RFC 4648 section 4: standard alphabet, padded, no line breaks) over OpenSSL.
#ifndef TQOAUTH_SRC_PRIMITIVES_BASE64_H
#define TQOAUTH_SRC_PRIMITIVES_BASE64_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tqoauth::detail {

// The length of the Base64 text of `size` bytes; std::length_error when it does not fit.
[[nodiscard]] std::size_t base64Size(std::size_t size);

// Writes the Base64 text of at most a few kilobytes to `out`, which needs room for
// base64Size(size) + 1 characters (a NUL follows the text); returns the text's length.
std::size_t writeBase64(char* out, const unsigned char* bytes, std::size_t size);

// Appends the Base64 text of the bytes to `out`, for any number of bytes.
void appendBase64(std::string& out, const unsigned char* bytes, std::size_t size);

// The bytes of a padded standard Base64 text; std::nullopt for anything else.
[[nodiscard]] std::optional<std::string> decodedBase64(std::string_view text);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_BASE64_H
