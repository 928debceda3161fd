// The low-level hash state, in builds that have it.
#include "primitives/HashState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace tqoauth::detail {
namespace {

// The bytes of OpenSSL's context inside `state`, its last member.
const unsigned char* contextBytes(const HashState& state) {
    static_assert(std::is_standard_layout_v<HashState>);
    return reinterpret_cast<const unsigned char*>(&state) + sizeof(HashState) -
           HashState::kStateBytes;
}

// A state that took a key's block holds secrets: wiped, none of its bytes is left.
TEST(HashState, WipedIsAllZeros) {
    // Where the context starts, SHA-1's is its first word, FIPS 180-4's H0.
    const HashState fresh(DigestAlgorithm::SHA1);
    std::uint32_t firstWord = 0;
    std::memcpy(&firstWord, contextBytes(fresh), sizeof firstWord);
    ASSERT_EQ(firstWord, 0x67452301u);

    for (const DigestAlgorithm algorithm :
         {DigestAlgorithm::SHA1, DigestAlgorithm::SHA256, DigestAlgorithm::SHA512}) {
        SCOPED_TRACE(std::string(digestName(algorithm)));
        HashState state(algorithm);
        state.update(std::string(200, '\x5c'));  // a block and more, and a partial one held
        const unsigned char* bytes = contextBytes(state);
        state.wipe();
        std::size_t nonZero = 0;
        for (std::size_t i = 0; i < HashState::kStateBytes; ++i) nonZero += bytes[i] != 0;
        EXPECT_EQ(nonZero, 0u);
    }
}

}  // namespace
}  // namespace tqoauth::detail
