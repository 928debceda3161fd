// The ways this build computes HMACs and digests, and the choice between them: with OpenSSL's
// low-level hash functions where OpenSSL has them and they serve the digest (see
// lowLevelHashesServe), their states copied as plain values; otherwise through EVP.
#ifndef TQOAUTH_SRC_PRIMITIVES_HASHBACKENDS_H
#define TQOAUTH_SRC_PRIMITIVES_HASHBACKENDS_H

#include <cstddef>
#include <utility>
#include <variant>

#include "primitives/DigestAlgorithm.h"
#include "primitives/DigestOverEVP.h"
#include "primitives/HMACOverEVP.h"

#ifndef TQOAUTH_HAVE_LOW_LEVEL_HASHES
#error "TQOAUTH_HAVE_LOW_LEVEL_HASHES must say whether OpenSSL has its low-level hash functions"
#endif
#if TQOAUTH_HAVE_LOW_LEVEL_HASHES
#include "primitives/DigestOverLowLevelHashes.h"
#include "primitives/HMACOverLowLevelHashes.h"
#endif

namespace tqoauth::detail {

// The implementations in the order they are preferred; each but the last says by serves(algorithm)
// whether it computes the digest, and the last computes every one.
#if TQOAUTH_HAVE_LOW_LEVEL_HASHES
using HMACBackend = std::variant<LowLevelHMAC, EVPHMAC>;
using DigestBackend = std::variant<LowLevelDigest, EVPDigest>;
#else
using HMACBackend = std::variant<EVPHMAC>;
using DigestBackend = std::variant<EVPDigest>;
#endif

// The first of `Backend`'s alternatives, from the `kFrom`th on, that serves `algorithm`,
// constructed from `algorithm` and `arguments`.
template <typename Backend, std::size_t kFrom = 0, typename... Arguments>
[[nodiscard]] Backend startFirstServing(DigestAlgorithm algorithm, const Arguments&... arguments) {
    if constexpr (kFrom + 1 < std::variant_size_v<Backend>) {
        if (!std::variant_alternative_t<kFrom, Backend>::serves(algorithm)) {
            return startFirstServing<Backend, kFrom + 1>(algorithm, arguments...);
        }
    }
    return Backend(std::in_place_index<kFrom>, algorithm, arguments...);
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_HASHBACKENDS_H
