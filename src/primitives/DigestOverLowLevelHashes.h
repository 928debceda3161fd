// A digest fed in pieces, with OpenSSL's low-level hash functions, for the digests they serve.
#ifndef TQOAUTH_SRC_PRIMITIVES_DIGESTOVERLOWLEVELHASHES_H
#define TQOAUTH_SRC_PRIMITIVES_DIGESTOVERLOWLEVELHASHES_H

#include <optional>
#include <string>
#include <string_view>

#include "primitives/DigestAlgorithm.h"
#include "primitives/HashState.h"
#include "primitives/LowLevelHashes.h"

namespace tqoauth::detail {

// Allocates nothing and cannot fail.
class LowLevelDigest {
public:
    [[nodiscard]] static bool serves(DigestAlgorithm algorithm) {
        return lowLevelHashesServe(algorithm);
    }

    explicit LowLevelDigest(DigestAlgorithm algorithm) : _state(algorithm) {}

    void update(std::string_view bytes) { _state.update(bytes); }
    [[nodiscard]] std::optional<Digest> finish() {
        Digest result;
        result.size = _state.finish(result.bytes.data());
        return result;
    }
    [[nodiscard]] const std::string& failure() const { return noLowLevelFailure(); }

private:
    HashState _state;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_DIGESTOVERLOWLEVELHASHES_H
