// The vector forms of the percent-encoding's scans and writer: sixteen bytes a step with SSE2
// (every x86-64 build), and with SSSE3 where the processor has it, which PercentEncoding.cpp
// checks once before choosing them. Each computes what its byte-at-a-time reference in
// PercentEncoding.h does; builds without the instructions have only the references.
#ifndef TQOAUTH_SRC_PRIMITIVES_PERCENTENCODINGVECTOR_H
#define TQOAUTH_SRC_PRIMITIVES_PERCENTENCODINGVECTOR_H

#include <cstddef>
#include <string_view>

namespace tqoauth::detail {

#if defined(__SSE2__)
// percentEscapedCountByBytes.
[[nodiscard]] std::size_t percentEscapedCountSse2(std::string_view bytes);

// needsNoPercentEncodingByBytes.
[[nodiscard]] bool needsNoPercentEncodingSse2(std::string_view bytes);
#endif

#if defined(__x86_64__)
// isCanonicalByBytes; only where the processor has SSSE3.
[[nodiscard]] bool isCanonicalSsse3(std::string_view text, int allowedEqualsSigns);

// writeEscapedByTable with the percent-encoding of signing, into the same room; only where the
// processor has SSSE3.
char* writePercentEncodedSsse3(char* out, std::string_view bytes);
#endif

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_PERCENTENCODINGVECTOR_H
