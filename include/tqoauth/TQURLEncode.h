/// @file
/// Percent-encoding of texts as OAuth 1.0 signing requires it (RFC 5849 section 3.6).
#ifndef TQOAUTH_TQURLENCODE_H
#define TQOAUTH_TQURLENCODE_H

#include <tqoauth/Types.h>
#include <tqoauth/export.h>

namespace tqoauth {

/// Percent-encodes every byte of `text` except the RFC 3986 unreserved characters
/// (A-Z a-z 0-9 - . _ ~), with upper-case hexadecimal digits: " " -> "%20", "+" -> "%2B",
/// "é" -> "%C3%A9", "%20" -> "%2520". The text is taken byte by byte as it is held, so bytes
/// that are not valid UTF-8 are escaped like any other.
/// Returns std::nullopt for an absent text and "" for the empty text.
[[nodiscard]] TQOAUTH_API Text urlEncodedString(TextView text);

}  // namespace tqoauth

#endif  // TQOAUTH_TQURLENCODE_H
