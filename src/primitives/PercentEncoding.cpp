#include "primitives/PercentEncoding.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tqoauth::detail {
namespace {

// RFC 3986 section 2.3: ALPHA / DIGIT / "-" / "." / "_" / "~" is all that survives
// (RFC 5849 section 3.6).
constexpr bool isUnreserved(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Each byte's encoding as up to three characters plus their count in the fourth byte. Bodies
// mix letters and escapes unpredictably, so encoding stores all four bytes and advances by
// the count instead of branching on every byte.
struct Encoding {
    char text[3];
    std::uint8_t length;
};

constexpr std::array<Encoding, 256> makeEncodingTable() {
    constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
    std::array<Encoding, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if (isUnreserved(c)) {
            table[c] = {{static_cast<char>(c), 0, 0}, 1};
        } else {
            table[c] = {{'%', kUpperHexDigits[c >> 4], kUpperHexDigits[c & 0x0F]}, 3};
        }
    }
    return table;
}

constexpr std::array<Encoding, 256> kEncodings = makeEncodingTable();
static_assert(sizeof(Encoding) == 4);

}  // namespace

std::size_t percentEncodedSize(std::string_view bytes) {
    std::size_t size = 0;
    for (const char c : bytes) size += kEncodings[static_cast<unsigned char>(c)].length;
    return size;
}

// The encodings of two bytes joined into eight: the first's (up to) three characters, then
// the second's, with `length` set to how many are meant.
std::uint64_t joinedPair(const Encoding& first, const Encoding& second, std::size_t& length) {
    std::uint32_t firstBits;
    std::uint32_t secondBits;
    std::memcpy(&firstBits, &first, sizeof firstBits);
    std::memcpy(&secondBits, &second, sizeof secondBits);
    length = first.length + second.length;
    return (firstBits & 0xFFFFFFu) | (std::uint64_t{secondBits & 0xFFFFFFu} << (8 * first.length));
}

char* writePercentEncoded(char* out, std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = in + bytes.size();
    // Four bytes a step, stored as two pairs of eight bytes: fewer, independent stores than
    // one per byte, which measured about a third faster on form bodies.
    for (; end - in >= 4; in += 4) {
        std::size_t length;
        const std::uint64_t firstPair = joinedPair(kEncodings[in[0]], kEncodings[in[1]], length);
        std::memcpy(out, &firstPair, sizeof firstPair);
        out += length;
        const std::uint64_t secondPair = joinedPair(kEncodings[in[2]], kEncodings[in[3]], length);
        std::memcpy(out, &secondPair, sizeof secondPair);
        out += length;
    }
    for (; in != end; ++in) {
        const Encoding& encoding = kEncodings[*in];
        std::memcpy(out, &encoding, sizeof encoding);
        out += encoding.length;
    }
    return out;
}

void appendPercentEncoded(std::string& out, std::string_view bytes) {
    // Short texts (header values, URLs) are encoded once, on the stack; long ones are
    // measured first so that the result is allocated once.
    constexpr std::size_t kShortText = 128;
    if (bytes.size() <= kShortText) {
        char encoded[3 * kShortText + kPercentEncodingSlack];
        out.append(encoded,
                   static_cast<std::size_t>(writePercentEncoded(encoded, bytes) - encoded));
        return;
    }
    const std::size_t start = out.size();
    const std::size_t encodedSize = percentEncodedSize(bytes);
    out.resize(start + encodedSize + kPercentEncodingSlack);
    writePercentEncoded(out.data() + start, bytes);
    out.resize(start + encodedSize);
}

}  // namespace tqoauth::detail
