// The vector forms of the percent-encoding's scans and writer, sixteen bytes a step on x86-64
// processors with SSSE3, which PercentEncoding.cpp checks once before choosing them. Each computes
// what its byte-at-a-time reference in PercentEncoding.h does; other builds and processors have
// only the references.
#ifndef TQOAUTH_SRC_PRIMITIVES_PERCENTENCODINGSSSE3_H
#define TQOAUTH_SRC_PRIMITIVES_PERCENTENCODINGSSSE3_H

#include <cstddef>
#include <string_view>

namespace tqoauth::detail {

#if defined(__x86_64__)
// percentEscapedCountByBytes; only where the processor has SSSE3.
[[nodiscard]] std::size_t percentEscapedCountSsse3(std::string_view bytes);

// needsNoPercentEncodingByBytes; only where the processor has SSSE3.
[[nodiscard]] bool needsNoPercentEncodingSsse3(std::string_view bytes);

// isCanonicalByBytes; only where the processor has SSSE3.
[[nodiscard]] bool isCanonicalSsse3(std::string_view text, int allowedEqualsSigns);

// writeEscapedByTable with the percent-encoding of signing, into the same room; only where the
// processor has SSSE3.
char* writePercentEncodedSsse3(char* out, std::string_view bytes);
#endif

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_PERCENTENCODINGSSSE3_H
