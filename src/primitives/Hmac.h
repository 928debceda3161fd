// HMAC (RFC 2104) over OpenSSL libcrypto, fed in pieces.
#ifndef TQOAUTH_SRC_PRIMITIVES_HMAC_H
#define TQOAUTH_SRC_PRIMITIVES_HMAC_H

#include <openssl/types.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tqoauth::detail {

// The digests an HMAC can be built on.
enum class DigestAlgorithm { SHA1, SHA256, SHA512 };

// The name OpenSSL and the signature methods know the digest by ("SHA1", "SHA256", "SHA512").
[[nodiscard]] std::string_view digestName(DigestAlgorithm algorithm);

// A digest of up to 64 bytes (SHA-512).
struct Digest {
    std::array<unsigned char, 64> bytes{};
    std::size_t size = 0;
};

// An HMAC computation. The MAC algorithm is fetched once per process and each thread reuses one
// context per digest, so a computation allocates nothing after the first.
// OpenSSL's results are all checked: an allocation failure throws std::bad_alloc; any other
// failure makes finish() return std::nullopt, and failure() says what OpenSSL reported.
class Hmac {
public:
    // Starts a computation keyed with exactly the bytes of `key` (possibly none).
    Hmac(DigestAlgorithm algorithm, std::string_view key);
    ~Hmac();
    Hmac(const Hmac&) = delete;
    Hmac& operator=(const Hmac&) = delete;

    void update(std::string_view bytes);
    // The MAC, or std::nullopt when OpenSSL failed at any step.
    [[nodiscard]] std::optional<Digest> finish();
    // Why the computation failed; empty while it has not.
    [[nodiscard]] const std::string& failure() const { return _failure; }

private:
    void fail(std::string_view step);

    DigestAlgorithm _algorithm;
    EVP_MAC_CTX* _context = nullptr;
    bool _ownsContext = false;
    std::string _failure;
};

// The HMAC of `text` in one call; std::nullopt when OpenSSL failed, with `failure` set to why.
[[nodiscard]] std::optional<Digest> hmacOf(DigestAlgorithm algorithm, std::string_view key,
                                           std::string_view text, std::string& failure);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_HMAC_H
