// Storage for decoded texts that views point into: blocks that never move once made, so that
// a view stays valid while the storage lives. The first 256 bytes are inside the object, and a
// block on the heap is sized to what is expected, so that decoding a request usually costs one
// allocation or none.
#ifndef TQOAUTH_SRC_PRIMITIVES_DECODEDBYTES_H
#define TQOAUTH_SRC_PRIMITIVES_DECODEDBYTES_H

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tqoauth::detail {

class DecodedBytes {
public:
    DecodedBytes() = default;
    DecodedBytes(const DecodedBytes&) = delete;
    DecodedBytes& operator=(const DecodedBytes&) = delete;

    // `text` percent-decoded ("+" as a space when `plusIsSpace`) and kept here; std::nullopt,
    // keeping nothing, when an escape cannot be decoded. A new block holds at least
    // `bytesToCome`, the most the decodings still to come can need.
    [[nodiscard]] std::optional<std::string_view> decode(std::string_view text, bool plusIsSpace,
                                                         std::size_t bytesToCome);

private:
    static constexpr std::size_t kLocalBytes = 256;
    std::array<char, kLocalBytes> _local;
    std::vector<std::unique_ptr<char[]>> _blocks;
    char* _next = _local.data();
    std::size_t _room = kLocalBytes;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_DECODEDBYTES_H
