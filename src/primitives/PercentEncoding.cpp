#include "primitives/PercentEncoding.h"

#include <array>

namespace tqoauth::detail {
namespace {

// RFC 3986 section 2.3: ALPHA / DIGIT / "-" / "." / "_" / "~" is all that survives
// (RFC 5849 section 3.6). One lookup per byte keeps encoding a single pass over large bodies.
constexpr std::array<bool, 256> makeUnreservedTable() {
    std::array<bool, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    table['-'] = table['.'] = table['_'] = table['~'] = true;
    return table;
}

constexpr std::array<bool, 256> kUnreserved = makeUnreservedTable();
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::size_t percentEncodedSize(std::string_view bytes) {
    std::size_t size = bytes.size();
    for (const char c : bytes) {
        if (!kUnreserved[static_cast<unsigned char>(c)]) size += 2;
    }
    return size;
}

char* writePercentEncoded(char* out, std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (kUnreserved[byte]) {
            *out++ = c;
        } else {
            out[0] = '%';
            out[1] = kUpperHexDigits[byte >> 4];
            out[2] = kUpperHexDigits[byte & 0x0F];
            out += 3;
        }
    }
    return out;
}

void appendPercentEncoded(std::string& out, std::string_view bytes) {
    const std::size_t start = out.size();
    out.resize(start + percentEncodedSize(bytes));
    writePercentEncoded(out.data() + start, bytes);
}

}  // namespace tqoauth::detail
