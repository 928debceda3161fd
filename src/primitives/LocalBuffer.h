// Room for a text whose size is known before it is written: inside the object up to a size
// that covers ordinary requests, so that these cost no allocation, and on the heap beyond.
#ifndef TQOAUTH_SRC_PRIMITIVES_LOCALBUFFER_H
#define TQOAUTH_SRC_PRIMITIVES_LOCALBUFFER_H

#include <array>
#include <cstddef>
#include <memory>

namespace tqoauth::detail {

template <std::size_t kLocalBytes>
class LocalBuffer {
public:
    LocalBuffer() = default;
    LocalBuffer(const LocalBuffer&) = delete;
    LocalBuffer& operator=(const LocalBuffer&) = delete;

    // Room for `size` bytes, at data(); what was there before is not kept.
    char* reserve(std::size_t size) {
        if (size > kLocalBytes) _heap = std::make_unique<char[]>(size);
        return data();
    }

    [[nodiscard]] char* data() { return _heap ? _heap.get() : _local.data(); }
    [[nodiscard]] const char* data() const { return _heap ? _heap.get() : _local.data(); }

private:
    std::array<char, kLocalBytes> _local;
    std::unique_ptr<char[]> _heap;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_LOCALBUFFER_H
