// A thin wrapper around the parts of OpenSSL libcrypto the library uses.
#ifndef TQOAUTH_SRC_PRIMITIVES_CRYPTO_H
#define TQOAUTH_SRC_PRIMITIVES_CRYPTO_H

#include <openssl/types.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tqoauth::detail {

inline constexpr std::size_t kSha1DigestSize = 20;
using Sha1Digest = std::array<unsigned char, kSha1DigestSize>;

// An HMAC-SHA1 computation fed in pieces. The algorithm is fetched once per process and
// each thread reuses one context, so a computation allocates nothing after the first.
class HmacSha1 {
public:
    // Starts a computation keyed with exactly the bytes of `key` (possibly none).
    explicit HmacSha1(std::string_view key);
    ~HmacSha1();
    HmacSha1(const HmacSha1&) = delete;
    HmacSha1& operator=(const HmacSha1&) = delete;

    void update(std::string_view bytes);
    [[nodiscard]] Sha1Digest finish();

private:
    EVP_MAC_CTX* _context;
    bool _ownsContext;
};

// The Base64 text of a SHA-1 digest: 28 characters, padded.
inline constexpr std::size_t kSha1Base64Size = 28;

// Writes the padded standard Base64 form (RFC 4648, no line breaks) of the bytes to `out`,
// which needs room for 4 * ((size + 2) / 3) + 1 characters (a NUL follows the text); returns
// the text's length.
std::size_t writeBase64(char* out, const unsigned char* bytes, std::size_t size);

// Appends the padded standard Base64 form of the bytes to `out`.
void appendBase64(std::string& out, const unsigned char* bytes, std::size_t size);

// Fills `out` with bytes from a cryptographically secure generator.
void secureRandomBytes(unsigned char* out, std::size_t size);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_CRYPTO_H
