// The percent-encoding core shared by urlEncodedString and the signature base string.
#ifndef TQOAUTH_SRC_PRIMITIVES_PERCENTENCODING_H
#define TQOAUTH_SRC_PRIMITIVES_PERCENTENCODING_H

#include <cstddef>
#include <string>
#include <string_view>

namespace tqoauth::detail {

// writePercentEncoded stores whole words and keeps only the characters meant, so the output
// buffer needs this many bytes of room beyond the encoded text.
inline constexpr std::size_t kPercentEncodingSlack = 8;

// The length of `bytes` once percent-encoded, so that a caller can reserve exactly once.
[[nodiscard]] std::size_t percentEncodedSize(std::string_view bytes);

// Writes `bytes` with every byte outside the RFC 3986 unreserved set as "%XX" (upper-case
// hexadecimal) to `out`, which must have room for percentEncodedSize(bytes) +
// kPercentEncodingSlack bytes; returns the position after the encoded text.
char* writePercentEncoded(char* out, std::string_view bytes);

// Appends the percent-encoded form of `bytes` to `out`.
void appendPercentEncoded(std::string& out, std::string_view bytes);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_PERCENTENCODING_H
