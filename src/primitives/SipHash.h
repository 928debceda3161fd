// SipHash-2-4, a keyed hash of short inputs whose values no one without the key can predict or
// steer: what a table holding clients' keys picks its buckets with.
#ifndef TQOAUTH_SRC_PRIMITIVES_SIPHASH_H
#define TQOAUTH_SRC_PRIMITIVES_SIPHASH_H

#include <array>
#include <cstdint>
#include <string_view>

namespace tqoauth::detail {

// The key as the two little-endian words of its sixteen bytes.
struct SipHashKey {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

[[nodiscard]] SipHashKey sipHashKeyFromBytes(const std::array<unsigned char, 16>& bytes);

// SipHash-2-4 of `message` (empty included) under `key`, as Aumasson and Bernstein define it in
// "SipHash: a fast short-input PRF" (2012); the eight output bytes read little-endian.
[[nodiscard]] std::uint64_t sipHash24(const SipHashKey& key, std::string_view message);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_SIPHASH_H
