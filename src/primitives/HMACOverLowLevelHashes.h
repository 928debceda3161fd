// HMAC (RFC 2104) with OpenSSL's low-level hash functions, for the digests they serve.
#ifndef TQOAUTH_SRC_PRIMITIVES_HMACOVERLOWLEVELHASHES_H
#define TQOAUTH_SRC_PRIMITIVES_HMACOVERLOWLEVELHASHES_H

#include <optional>
#include <string>
#include <string_view>

#include "primitives/DigestAlgorithm.h"
#include "primitives/HashState.h"
#include "primitives/LowLevelHashes.h"

namespace tqoauth::detail {

// Starts from copies of the states this thread derived from the key, as plain values: allocates
// nothing and cannot fail. Both copies are wiped at the end.
class LowLevelHMAC {
public:
    [[nodiscard]] static bool serves(DigestAlgorithm algorithm) {
        return lowLevelHashesServe(algorithm);
    }

    LowLevelHMAC(DigestAlgorithm algorithm, std::string_view key);
    ~LowLevelHMAC();
    LowLevelHMAC(const LowLevelHMAC&) = delete;
    LowLevelHMAC& operator=(const LowLevelHMAC&) = delete;

    void update(std::string_view bytes) { _inner.update(bytes); }
    [[nodiscard]] std::optional<Digest> finish();
    [[nodiscard]] const std::string& failure() const { return noLowLevelFailure(); }

private:
    HashState _inner;  // from the key's inner padded block on
    HashState _outer;  // the key's outer padded block hashed
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_HMACOVERLOWLEVELHASHES_H
