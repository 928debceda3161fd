// The key a nonce is remembered under.
#ifndef TQOAUTH_SRC_VERIFY_NONCEKEY_H
#define TQOAUTH_SRC_VERIFY_NONCEKEY_H

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tqoauth::detail {

// A key of fixed length that no client text can shape: the SHA-256 of the four values, each
// preceded by its length, in hexadecimal. An absent token is told apart from an empty one.
class NonceKey {
public:
    NonceKey(std::string_view consumer, std::optional<std::string_view> token,
             std::string_view timestamp, std::string_view nonce);
    // Empty when the digest could not be computed.
    [[nodiscard]] std::string_view view() const { return {_text.data(), _size}; }

private:
    std::array<char, 64> _text{};
    std::size_t _size = 0;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_NONCEKEY_H
