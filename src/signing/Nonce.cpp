#include "signing/Nonce.h"

#include <array>

#include "primitives/Ascii.h"
#include "primitives/RandomPool.h"

namespace tqoauth::detail {

std::array<char, kUUIDTextSize> randomUUID() {
    std::array<unsigned char, 16> bytes;
    pooledSecureRandomBytes(bytes.data(), bytes.size());
    // RFC 4122 section 4.4: version 4 in the high nibble of byte 6, variant 10xx in byte 8.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);

    std::array<char, kUUIDTextSize> text;
    text.fill('-');
    std::size_t position = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) ++position;  // keep the hyphen
        text[position++] = asciiLower(kUpperHexDigits[bytes[i] >> 4]);
        text[position++] = asciiLower(kUpperHexDigits[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace tqoauth::detail
