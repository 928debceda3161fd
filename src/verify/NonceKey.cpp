/*
 * Joins consumer key, token, timestamp and nonce into one message, hashes it with SHA-256 and
 * keeps the digest as hexadecimal text inside the object, where view() finds it.
 */
#include "verify/NonceKey.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "primitives/Ascii.h"
#include "primitives/Hash.h"

namespace tqoauth::detail {

NonceKey::NonceKey(std::string_view consumer, std::optional<std::string_view> token,
                   std::string_view timestamp, std::string_view nonce) {
    // The values are written out once and hashed in one call: on the stack for values of
    // ordinary length.
    const std::optional<std::string_view> parts[] = {consumer, token, timestamp, nonce};
    constexpr std::size_t kLengthDigits = 21;  // a size_t and its mark
    // An upper bound: 21 characters hold the longest 64-bit length, 20 digits, and its mark, so
    // to_chars below cannot run out of room.
    std::size_t size = 0;
    for (const std::optional<std::string_view>& part : parts) {
        size += kLengthDigits + part.value_or(std::string_view()).size();
    }
    char onStack[512];
    std::string onHeap;
    char* const message = size <= sizeof onStack ? onStack : (onHeap.resize(size), onHeap.data());
    char* out = message;
    for (const std::optional<std::string_view>& part : parts) {
        const std::string_view text = part.value_or(std::string_view());
        // Consumer "ab" gives "2:ab", then an absent token "0-" and an empty one "0:". With the
        // lengths, "ab" and "c" cannot pass for "a" and "bc".
        out = std::to_chars(out, out + kLengthDigits, text.size()).ptr;
        *out++ = part ? ':' : '-';
        out = std::copy(text.begin(), text.end(), out);
    }
    std::string failure;
    const std::optional<Digest> result =
        digestOf(DigestAlgorithm::SHA256,
                 std::string_view(message, static_cast<std::size_t>(out - message)), failure);
    // _size is still 0 here, which leaves view() empty.
    if (!result) return;
    for (std::size_t i = 0; i < result->size; ++i) {
        std::memcpy(_text.data() + 2 * i, kLowerHexPairs[result->bytes[i]].data(), 2);
    }
    _size = 2 * result->size;
}

}  // namespace tqoauth::detail
