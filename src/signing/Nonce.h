// Random nonces for oauth_nonce.
#ifndef TQOAUTH_SRC_SIGNING_NONCE_H
#define TQOAUTH_SRC_SIGNING_NONCE_H

#include <array>
#include <string>

namespace tqoauth::detail {

inline constexpr std::size_t kUUIDTextSize = 36;

// A random RFC 4122 version 4 UUID in its text form, lower-case hexadecimal.
[[nodiscard]] std::array<char, kUUIDTextSize> randomUUID();
[[nodiscard]] inline std::string randomUUIDText() {
    const std::array<char, kUUIDTextSize> uuid = randomUUID();
    return std::string(uuid.data(), uuid.size());
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_NONCE_H
