// The digests the signature methods are built on, and a digest's bytes.
#ifndef TQOAUTH_SRC_PRIMITIVES_DIGESTALGORITHM_H
#define TQOAUTH_SRC_PRIMITIVES_DIGESTALGORITHM_H

#include <array>
#include <cstddef>
#include <string_view>

namespace tqoauth::detail {

enum class DigestAlgorithm { SHA1, SHA256, SHA512 };

// The name OpenSSL and the signature methods know the digest by ("SHA1", "SHA256", "SHA512").
[[nodiscard]] constexpr std::string_view digestName(DigestAlgorithm algorithm) {
    switch (algorithm) {
        case DigestAlgorithm::SHA1:
            return "SHA1";
        case DigestAlgorithm::SHA256:
            return "SHA256";
        case DigestAlgorithm::SHA512:
            return "SHA512";
    }
    return {};
}

// A digest of up to 64 bytes (SHA-512).
struct Digest {
    std::array<unsigned char, 64> bytes{};
    std::size_t size = 0;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_DIGESTALGORITHM_H
