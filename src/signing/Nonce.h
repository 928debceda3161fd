// Random nonces for oauth_nonce.
#ifndef TQOAUTH_SRC_SIGNING_NONCE_H
#define TQOAUTH_SRC_SIGNING_NONCE_H

#include <tqoauth/TQURLRequestSigner.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tqoauth::detail {

inline constexpr std::size_t kUUIDTextSize = 36;
inline constexpr std::size_t kAlphanumericNonceSize = 24;

// A nonce's text on the stack.
struct NonceText {
    std::array<char, kUUIDTextSize> characters;
    std::size_t size;
    [[nodiscard]] std::string_view view() const { return {characters.data(), size}; }
};

// A random RFC 4122 version 4 UUID in its text form, lower-case hexadecimal.
[[nodiscard]] NonceText randomUUID();

// 24 random letters and digits, each of the 62 equally likely (about 142 bits).
[[nodiscard]] NonceText randomAlphanumeric();

// A fresh nonce of `form`; an unknown form gives the UUID.
[[nodiscard]] NonceText randomNonce(TQNonceForm form);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_NONCE_H
