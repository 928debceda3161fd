// Sorting a few items by insertion with a 64-bit key beside each, so that most comparisons are
// one integer comparison.
#ifndef TQOAUTH_SRC_PRIMITIVES_KEYEDINSERTIONSORT_H
#define TQOAUTH_SRC_PRIMITIVES_KEYEDINSERTIONSORT_H

#include <cstddef>
#include <cstdint>

namespace tqoauth::detail {

// Sorts `items` (at most kMaxItems of them) in place: by `key(item)` where keys differ, by
// `lessWithEqualKeys` where they are equal. Keys must order items as `lessWithEqualKeys` does
// wherever they differ.
template <std::size_t kMaxItems, typename Items, typename Key, typename Less>
void insertionSortByKeys(Items& items, Key key, Less lessWithEqualKeys) {
    std::uint64_t keys[kMaxItems];
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto item = items[i];
        const std::uint64_t itemKey = key(item);
        std::size_t place = i;
        for (; place > 0; --place) {
            const bool sortsBefore = itemKey != keys[place - 1]
                                         ? itemKey < keys[place - 1]
                                         : lessWithEqualKeys(item, items[place - 1]);
            if (!sortsBefore) break;
            keys[place] = keys[place - 1];
            items[place] = items[place - 1];
        }
        keys[place] = itemKey;
        items[place] = item;
    }
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_KEYEDINSERTIONSORT_H
