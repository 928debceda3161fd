#include "primitives/SipHash.h"

#include "primitives/ByteOrder.h"

namespace tqoauth::detail {
namespace {

[[nodiscard]] constexpr std::uint64_t rotateLeft(std::uint64_t word, int bits) {
    return (word << bits) | (word >> (64 - bits));
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = rotateLeft(v1, 13);
        v1 ^= v0;
        v0 = rotateLeft(v0, 32);
        v2 += v3;
        v3 = rotateLeft(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotateLeft(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotateLeft(v1, 17);
        v1 ^= v2;
        v2 = rotateLeft(v2, 32);
    }

    // Two compression rounds a message word: the "2" of SipHash-2-4.
    void absorb(std::uint64_t word) {
        v3 ^= word;
        round();
        round();
        v0 ^= word;
    }
};

}  // namespace

SipHashKey sipHashKeyFromBytes(const std::array<unsigned char, 16>& bytes) {
    const char* const text = reinterpret_cast<const char*>(bytes.data());
    return {littleEndianWord(text), littleEndianWord(text + 8)};
}

std::uint64_t sipHash24(const SipHashKey& key, std::string_view message) {
    // The initial state: the key over the constants "somepseudorandomlygeneratedbytes".
    SipState state{key.k0 ^ 0x736f6d6570736575u, key.k1 ^ 0x646f72616e646f6du,
                   key.k0 ^ 0x6c7967656e657261u, key.k1 ^ 0x7465646279746573u};
    const std::size_t whole = message.size() - message.size() % 8;
    for (std::size_t at = 0; at < whole; at += 8) {
        state.absorb(littleEndianWord(message.data() + at));
    }
    // The last word: the bytes left over, and the message's length modulo 256 in the top byte.
    std::uint64_t last = static_cast<std::uint64_t>(message.size()) << 56;
    for (std::size_t at = whole; at < message.size(); ++at) {
        last |= static_cast<std::uint64_t>(static_cast<unsigned char>(message[at]))
                << (8 * (at - whole));
    }
    state.absorb(last);
    // Four finalization rounds: the "4".
    state.v2 ^= 0xff;
    for (int i = 0; i < 4; ++i) state.round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

}  // namespace tqoauth::detail
