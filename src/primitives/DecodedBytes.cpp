/*
 * Decodes each text straight into the free tail of the current block and returns a view of it,
 * starting a new block when the tail might be too short.
 */
#include "primitives/DecodedBytes.h"

#include <algorithm>

#include "primitives/FormDecoding.h"

namespace tqoauth::detail {

std::optional<std::string_view> DecodedBytes::decode(std::string_view text, bool plusIsSpace,
                                                     std::size_t bytesToCome) {
    // Decoding never lengthens a text.
    if (text.size() > _room) {
        _room = std::max(text.size(), bytesToCome);
        _blocks.push_back(std::make_unique<char[]>(_room));
        _next = _blocks.back().get();
    }
    char* const start = _next;
    const char* const end = writePercentDecoded(start, text, plusIsSpace);
    // Returning before _next and _room move lets the next decoding overwrite whatever a failed one
    // wrote.
    if (end == nullptr) return std::nullopt;
    const auto size = static_cast<std::size_t>(end - start);
    _next += size;
    _room -= size;
    return std::string_view(start, size);
}

}  // namespace tqoauth::detail
