// Comparing secrets in time that depends on their length only, reading eight bytes a step.
#ifndef TQOAUTH_SRC_PRIMITIVES_CONSTANTTIME_H
#define TQOAUTH_SRC_PRIMITIVES_CONSTANTTIME_H

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tqoauth::detail {

// Whether `a` and `b` hold the same bytes. Texts of different lengths differ at once; texts of
// one length are read whole, eight bytes a step, whatever they hold.
inline bool equalInConstantTime(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    std::uint64_t difference = 0;
    std::size_t i = 0;
    for (; i + 8 <= a.size(); i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        difference |= x ^ y;
    }
    for (; i < a.size(); ++i) {
        difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    }
    return difference == 0;
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_CONSTANTTIME_H
