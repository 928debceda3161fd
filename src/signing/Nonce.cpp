#include "signing/Nonce.h"

#include <cstring>

#include "primitives/Ascii.h"
#include "primitives/RandomPool.h"

namespace tqoauth::detail {

NonceText randomUUID() {
    std::array<unsigned char, 16> bytes;
    pooledSecureRandomBytes(bytes.data(), bytes.size());
    // RFC 4122 section 4.4: version 4 in the high nibble of byte 6, variant 10xx in byte 8.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);

    NonceText text{};
    text.characters.fill('-');
    text.size = kUUIDTextSize;
    std::size_t position = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) ++position;  // keep the hyphen
        std::memcpy(text.characters.data() + position, kLowerHexPairs[bytes[i]].data(), 2);
        position += 2;
    }
    return text;
}

NonceText randomAlphanumeric() {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Bytes from 248 up are dropped: 248 is the largest multiple of 62 below 256, so the rest
    // maps each character equally often.
    constexpr unsigned kAccepted = 256 / kAlphabet.size() * kAlphabet.size();
    NonceText text{};
    text.size = kAlphanumericNonceSize;
    std::size_t filled = 0;
    while (filled < kAlphanumericNonceSize) {
        std::array<unsigned char, 32> bytes;
        pooledSecureRandomBytes(bytes.data(), bytes.size());
        for (const unsigned char byte : bytes) {
            if (byte >= kAccepted || filled == kAlphanumericNonceSize) continue;
            text.characters[filled++] = kAlphabet[byte % kAlphabet.size()];
        }
    }
    return text;
}

NonceText randomNonce(TQNonceForm form) {
    return form == TQNonceFormAlphanumeric ? randomAlphanumeric() : randomUUID();
}

}  // namespace tqoauth::detail
