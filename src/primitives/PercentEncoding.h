// The percent-encoding core shared by urlEncodedString and the signature base string.
#ifndef TQOAUTH_SRC_PRIMITIVES_PERCENTENCODING_H
#define TQOAUTH_SRC_PRIMITIVES_PERCENTENCODING_H

#include <cstddef>
#include <string>
#include <string_view>

namespace tqoauth::detail {

// The length of `bytes` once percent-encoded, so that a caller can reserve exactly once.
[[nodiscard]] std::size_t percentEncodedSize(std::string_view bytes);

// Appends `bytes` to `out` with every byte outside the RFC 3986 unreserved set written as
// "%XX" (upper-case hexadecimal). Reserves the exact room first.
void appendPercentEncoded(std::string& out, std::string_view bytes);

// Writes the percent-encoded form of `bytes` to `out`, which must have room for
// percentEncodedSize(bytes) characters; returns the position after the last one written.
char* writePercentEncoded(char* out, std::string_view bytes);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_PERCENTENCODING_H
