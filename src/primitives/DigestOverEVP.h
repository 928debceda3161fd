// A digest fed in pieces through EVP, for the digests the low-level hash functions do not serve.
#ifndef TQOAUTH_SRC_PRIMITIVES_DIGESTOVEREVP_H
#define TQOAUTH_SRC_PRIMITIVES_DIGESTOVEREVP_H

#include <openssl/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "primitives/DigestAlgorithm.h"

namespace tqoauth::detail {

// Each thread reuses one OpenSSL context, so that a digest allocates nothing after the first.
// Allocation failures throw std::bad_alloc; any other failure of OpenSSL makes finish() return
// std::nullopt with failure() saying why.
class EVPDigest {
public:
    explicit EVPDigest(DigestAlgorithm algorithm);
    ~EVPDigest();
    EVPDigest(const EVPDigest&) = delete;
    EVPDigest& operator=(const EVPDigest&) = delete;

    void update(std::string_view bytes);
    [[nodiscard]] std::optional<Digest> finish();
    [[nodiscard]] const std::string& failure() const { return _failure; }

private:
    void fail();

    DigestAlgorithm _algorithm;
    EVP_MD_CTX* _context = nullptr;
    bool _ownsContext = false;
    std::string _failure;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_DIGESTOVEREVP_H
