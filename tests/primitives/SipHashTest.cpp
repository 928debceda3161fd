// SipHash-2-4 against the vectors of its authors.
#include "primitives/SipHash.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tqoauth::detail {
namespace {

// SipHash-2-4 of the bytes 00 01 … (n-1) under the key 00 01 … 0f, for n from 0 to 63, the eight
// bytes of each read little-endian: the table of the authors' reference implementation. n = 15
// is the worked example of Aumasson and Bernstein, "SipHash: a fast short-input PRF" (2012),
// Appendix A; every row is rebuilt by
//   openssl mac -macopt hexkey:000102030405060708090a0b0c0d0e0f -macopt size:8 -in FILE SIPHASH
// with FILE holding the n bytes (OpenSSL prints the bytes in order).
constexpr std::array<std::uint64_t, 64> kReferenceVectors = {
    0x726fdb47dd0e0e31u, 0x74f839c593dc67fdu, 0x0d6c8009d9a94f5au, 0x85676696d7fb7e2du,
    0xcf2794e0277187b7u, 0x18765564cd99a68du, 0xcbc9466e58fee3ceu, 0xab0200f58b01d137u,
    0x93f5f5799a932462u, 0x9e0082df0ba9e4b0u, 0x7a5dbbc594ddb9f3u, 0xf4b32f46226bada7u,
    0x751e8fbc860ee5fbu, 0x14ea5627c0843d90u, 0xf723ca908e7af2eeu, 0xa129ca6149be45e5u,
    0x3f2acc7f57c29bdbu, 0x699ae9f52cbe4794u, 0x4bc1b3f0968dd39cu, 0xbb6dc91da77961bdu,
    0xbed65cf21aa2ee98u, 0xd0f2cbb02e3b67c7u, 0x93536795e3a33e88u, 0xa80c038ccd5ccec8u,
    0xb8ad50c6f649af94u, 0xbce192de8a85b8eau, 0x17d835b85bbb15f3u, 0x2f2e6163076bcfadu,
    0xde4daaaca71dc9a5u, 0xa6a2506687956571u, 0xad87a3535c49ef28u, 0x32d892fad841c342u,
    0x7127512f72f27cceu, 0xa7f32346f95978e3u, 0x12e0b01abb051238u, 0x15e034d40fa197aeu,
    0x314dffbe0815a3b4u, 0x027990f029623981u, 0xcadcd4e59ef40c4du, 0x9abfd8766a33735cu,
    0x0e3ea96b5304a7d0u, 0xad0c42d6fc585992u, 0x187306c89bc215a9u, 0xd4a60abcf3792b95u,
    0xf935451de4f21df2u, 0xa9538f0419755787u, 0xdb9acddff56ca510u, 0xd06c98cd5c0975ebu,
    0xe612a3cb9ecba951u, 0xc766e62cfcadaf96u, 0xee64435a9752fe72u, 0xa192d576b245165au,
    0x0a8787bf8ecb74b2u, 0x81b3e73d20b49b6fu, 0x7fa8220ba3b2eceau, 0x245731c13ca42499u,
    0xb78dbfaf3a8d83bdu, 0xea1ad565322a1a0bu, 0x60e61c23a3795013u, 0x6606d7e446282b93u,
    0x6ca4ecb15c5f91e1u, 0x9f626da15c9625f3u, 0xe51b38608ef25f57u, 0x958a324ceb064572u,
};

TEST(SipHash24, MatchesTheReferenceVectors) {
    std::array<unsigned char, 16> keyBytes{};
    for (std::size_t i = 0; i < keyBytes.size(); ++i) keyBytes[i] = static_cast<unsigned char>(i);
    const SipHashKey key = sipHashKeyFromBytes(keyBytes);
    std::string message;
    for (std::size_t n = 0; n < kReferenceVectors.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(sipHash24(key, message), kReferenceVectors[n]);
        message.push_back(static_cast<char>(n));
    }
}

}  // namespace
}  // namespace tqoauth::detail
