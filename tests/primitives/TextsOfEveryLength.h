// Random texts for holding a vector scan to its byte-at-a-time form.
#ifndef TQOAUTH_TESTS_PRIMITIVES_TEXTSOFEVERYLENGTH_H
#define TQOAUTH_TESTS_PRIMITIVES_TEXTSOFEVERYLENGTH_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace tqoauth::detail {

// Calls `check` with random texts of every length from 0 to past four blocks of sixteen bytes,
// each read from every alignment within a block, so that every tail length meets every block
// boundary; no byte after it is readable. Three bytes in four come from `telling`, the
// bytes the scan looks for and their neighbours, so that every block holds a few; the others are
// any byte.
template <typename Check>
void forEveryTextAndAlignment(unsigned seed, std::string_view telling, Check check) {
    std::mt19937 random(seed);
    constexpr std::size_t kMaxLength = 80;
    constexpr std::size_t kAlignments = 16;
    std::string buffer(kMaxLength + kAlignments, '\0');
    for (int round = 0; round < 8; ++round) {
        for (char& c : buffer) {
            c = random() % 4 == 0 ? static_cast<char>(random() % 256)
                                  : telling[random() % telling.size()];
        }
        for (std::size_t offset = 0; offset < kAlignments; ++offset) {
            for (std::size_t length = 0; length <= kMaxLength; ++length) {
                // In an allocation of its own that ends where the text does, so that a read past
                // it is caught by the address sanitizer.
                const std::unique_ptr<char[]> copy(new char[offset + length]);
                std::copy_n(buffer.data() + offset, length, copy.get() + offset);
                check(std::string_view(copy.get() + offset, length));
            }
        }
    }
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_TESTS_PRIMITIVES_TEXTSOFEVERYLENGTH_H
