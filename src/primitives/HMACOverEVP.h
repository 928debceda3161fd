// HMAC through EVP_MAC, for the digests the low-level hash functions do not serve.
#ifndef TQOAUTH_SRC_PRIMITIVES_HMACOVEREVP_H
#define TQOAUTH_SRC_PRIMITIVES_HMACOVEREVP_H

#include <openssl/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "primitives/DigestAlgorithm.h"

namespace tqoauth::detail {

// Borrows this thread's context for the digest, unless a computation on the thread has it
// already. An allocation failure throws std::bad_alloc; any other failure of OpenSSL makes
// finish() return std::nullopt with failure() saying why.
class EVPHMAC {
public:
    // Starts a computation keyed with exactly the bytes of `key` (possibly none).
    EVPHMAC(DigestAlgorithm algorithm, std::string_view key);
    ~EVPHMAC();
    EVPHMAC(const EVPHMAC&) = delete;
    EVPHMAC& operator=(const EVPHMAC&) = delete;

    void update(std::string_view bytes);
    [[nodiscard]] std::optional<Digest> finish();
    [[nodiscard]] const std::string& failure() const { return _failure; }

private:
    void fail(std::string_view step);

    DigestAlgorithm _algorithm;
    EVP_MAC_CTX* _context = nullptr;
    bool _ownsContext = false;
    std::string _failure;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_HMACOVEREVP_H
