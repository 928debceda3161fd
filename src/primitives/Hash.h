// Message digests (SHA-1, SHA-256, SHA-512) over OpenSSL libcrypto.
#ifndef TQOAUTH_SRC_PRIMITIVES_HASH_H
#define TQOAUTH_SRC_PRIMITIVES_HASH_H

#include <openssl/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "primitives/DigestAlgorithm.h"
#include "primitives/HashState.h"

namespace tqoauth::detail {

// A digest fed in pieces: with the low-level hash functions where they serve the digest (see
// lowLevelHashesServe), otherwise through EVP, each thread reusing one OpenSSL context, so that a
// digest allocates nothing after the first. Allocation failures throw std::bad_alloc; any other
// failure of OpenSSL makes finish() return std::nullopt with failure() saying why.
class StreamedDigest {
public:
    explicit StreamedDigest(DigestAlgorithm algorithm);
    ~StreamedDigest();
    StreamedDigest(const StreamedDigest&) = delete;
    StreamedDigest& operator=(const StreamedDigest&) = delete;

    void update(std::string_view bytes);
    [[nodiscard]] std::optional<Digest> finish();
    [[nodiscard]] const std::string& failure() const { return _failure; }

private:
    void fail();

    DigestAlgorithm _algorithm;
    bool _overEVP;
#if TQOAUTH_HAVE_LOW_LEVEL_HASHES
    HashState _state;
#endif
    EVP_MD_CTX* _context = nullptr;
    bool _ownsContext = false;
    std::string _failure;
};

// The digest of `bytes`; std::nullopt when OpenSSL failed, with `failure` set to why.
[[nodiscard]] std::optional<Digest> digestOf(DigestAlgorithm algorithm, std::string_view bytes,
                                             std::string& failure);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_HASH_H
