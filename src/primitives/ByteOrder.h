// Reading bytes as numbers whose order is the bytes' order.
#ifndef TQOAUTH_SRC_PRIMITIVES_BYTEORDER_H
#define TQOAUTH_SRC_PRIMITIVES_BYTEORDER_H

#include <cstdint>
#include <cstring>

namespace tqoauth::detail {

// The eight bytes at `bytes` as a big-endian number: numbers compare as the bytes do.
[[nodiscard]] inline std::uint64_t bigEndianWord(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

// The eight bytes at `bytes` as a little-endian number, the order of SipHash's words.
[[nodiscard]] inline std::uint64_t littleEndianWord(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_BYTEORDER_H
