// Sizes that are added or multiplied, checked: on a 32-bit machine the sum of a few large
// texts, or three times one of them, does not fit in std::size_t.
#ifndef TQOAUTH_SRC_PRIMITIVES_SIZEARITHMETIC_H
#define TQOAUTH_SRC_PRIMITIVES_SIZEARITHMETIC_H

#include <cstddef>
#include <limits>
#include <stdexcept>

namespace tqoauth::detail {

[[noreturn]] inline void throwTooLarge() {
    throw std::length_error("tqoauth: text too large for this machine's address space");
}

// a + b, or std::length_error when it does not fit.
constexpr std::size_t checkedSum(std::size_t a, std::size_t b) {
    if (a > std::numeric_limits<std::size_t>::max() - b) throwTooLarge();
    return a + b;
}

// a * b, or std::length_error when it does not fit.
constexpr std::size_t checkedProduct(std::size_t a, std::size_t b) {
    if (b != 0 && a > std::numeric_limits<std::size_t>::max() / b) throwTooLarge();
    return a * b;
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_SIZEARITHMETIC_H
