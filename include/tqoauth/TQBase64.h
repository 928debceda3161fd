/// @file
/// Base64 encoding of bytes (RFC 4648 section 4), as signatures and bodies are written.
#ifndef TQOAUTH_TQBASE64_H
#define TQOAUTH_TQBASE64_H

#include <tqoauth/export.h>

#include <optional>
#include <string>
#include <string_view>

namespace tqoauth {

/// The standard Base64 text of `bytes`: the alphabet A-Z a-z 0-9 + /, padded with "=", no line
/// breaks. "" gives "", "f" gives "Zg==", "foobar" gives "Zm9vYmFy" (RFC 4648 section 10).
/// Any number of bytes is taken; std::length_error when the text would not fit in memory's
/// address space.
[[nodiscard]] TQOAUTH_API std::string base64EncodedString(std::string_view bytes);

/// The bytes of a padded standard Base64 text; std::nullopt for a text that is none (a length
/// that is no multiple of 4, a character outside the alphabet, misplaced padding).
[[nodiscard]] TQOAUTH_API std::optional<std::string> base64DecodedString(std::string_view text);

}  // namespace tqoauth

#endif  // TQOAUTH_TQBASE64_H
