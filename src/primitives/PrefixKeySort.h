// Sorting items by a 64-bit key of their first bytes, so that most comparisons are one
// comparison of numbers and the full order decides only between equal keys.
#ifndef TQOAUTH_SRC_PRIMITIVES_PREFIXKEYSORT_H
#define TQOAUTH_SRC_PRIMITIVES_PREFIXKEYSORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "primitives/ByteOrder.h"

namespace tqoauth::detail {

// The first eight bytes of `text` as a big-endian number, zero-padded ("" gives 0): keys that
// differ order texts as their bytes do.
[[nodiscard]] inline std::uint64_t prefixKey(std::string_view text) {
    if (text.size() >= 8) return bigEndianWord(text.data());
    char bytes[8] = {};
    if (!text.empty()) std::memcpy(bytes, text.data(), text.size());
    return bigEndianWord(bytes);
}

// Up to this many items sort by insertion, with their keys in a list on the stack: no room to
// allocate, and for a request's few parameters a few percent faster than std::sort.
inline constexpr std::size_t kFewItemsToSort = 32;

// Sorts `items` (a vector or the like) by `less`, a strict weak order.
// `key(item)` must order two items as `less` does whenever their keys differ.
// `less` then decides only between items with equal keys.
// More than kFewItemsToSort items sort as 16-byte (key, position) pairs, then move into place.
// When those pairs would need more than `roomForKeys` bytes, the items sort by `less` in place.
// Callers pass their texts' size there, so tiny pieces cost no room beyond themselves.
template <typename Items, typename Key, typename Less>
void sortByPrefixKey(Items& items, Key key, Less less,
                     std::size_t roomForKeys = std::numeric_limits<std::size_t>::max()) {
    const std::size_t count = items.size();
    if (count <= kFewItemsToSort) {
        std::uint64_t keys[kFewItemsToSort];
        for (std::size_t i = 0; i < count; ++i) {
            const auto item = items[i];
            const std::uint64_t itemKey = key(item);
            std::size_t place = i;
            for (; place > 0; --place) {
                const bool sortsBefore = itemKey != keys[place - 1] ? itemKey < keys[place - 1]
                                                                    : less(item, items[place - 1]);
                if (!sortsBefore) break;
                keys[place] = keys[place - 1];
                items[place] = items[place - 1];
            }
            keys[place] = itemKey;
            items[place] = item;
        }
        return;
    }
    struct KeyedPosition {
        std::uint64_t key;
        std::size_t position;
    };
    if (count > roomForKeys / sizeof(KeyedPosition)) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<KeyedPosition> keyed(count);
    for (std::size_t i = 0; i < count; ++i) keyed[i] = {key(items[i]), i};
    std::sort(keyed.begin(), keyed.end(), [&items, &less](KeyedPosition a, KeyedPosition b) {
        if (a.key != b.key) return a.key < b.key;
        return less(items[a.position], items[b.position]);
    });
    // Place i takes the item from keyed[i].position, one cycle of the permutation at a time; a
    // place that has been filled points at itself.
    for (std::size_t start = 0; start < count; ++start) {
        if (keyed[start].position == start) continue;
        auto held = std::move(items[start]);
        std::size_t place = start;
        while (keyed[place].position != start) {
            const std::size_t from = keyed[place].position;
            items[place] = std::move(items[from]);
            keyed[place].position = place;
            place = from;
        }
        items[place] = std::move(held);
        keyed[place].position = place;
    }
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_PREFIXKEYSORT_H
