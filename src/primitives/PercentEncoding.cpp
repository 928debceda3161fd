#include "primitives/PercentEncoding.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "primitives/Ascii.h"
#include "primitives/SizeArithmetic.h"

namespace tqoauth::detail {
namespace {

constexpr bool isUnreserved(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

constexpr bool isRfc2396Safe(int c) {
    if (c < 0x20 || c >= 0x7F) return false;
    for (const char unsafe : std::string_view(" \"#%<>{}|\\^[]`")) {
        if (c == static_cast<unsigned char>(unsafe)) return false;
    }
    return true;
}

template <typename Keeps>
constexpr EscapeTable makeEscapeTable(Keeps keeps) {
    EscapeTable table{};
    for (int c = 0; c < 256; ++c) {
        if (keeps(c)) {
            table.escapes[c] = {{static_cast<char>(c), 0, 0}, 1};
        } else {
            table.escapes[c] = {{'%', kUpperHexDigits[c >> 4], kUpperHexDigits[c & 0x0F]}, 3};
        }
    }
    return table;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kBigEndian = true;
#else
constexpr bool kBigEndian = false;
#endif

// The escapes of two bytes joined into eight bytes as they lie in memory: the first's (up to)
// three characters, then the second's, with `length` set to how many are meant. The shifts
// depend on where a word keeps its first byte.
std::uint64_t joinedPair(const Escape& first, const Escape& second, std::size_t& length) {
    std::uint32_t firstBits;
    std::uint32_t secondBits;
    std::memcpy(&firstBits, &first, sizeof firstBits);
    std::memcpy(&secondBits, &second, sizeof secondBits);
    length = first.length + second.length;
    if constexpr (kBigEndian) {
        return (std::uint64_t{firstBits & 0xFFFFFF00u} << 32) |
               (std::uint64_t{secondBits & 0xFFFFFF00u} << (32 - 8 * first.length));
    } else {
        return (firstBits & 0xFFFFFFu) |
               (std::uint64_t{secondBits & 0xFFFFFFu} << (8 * first.length));
    }
}

constexpr std::array<TwiceEscape, 256> makeTwiceEscapes() {
    std::array<TwiceEscape, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if (isUnreserved(c)) {
            table[c] = {{static_cast<char>(c)}, 1};
        } else {
            table[c] = {{'%', '2', '5', kUpperHexDigits[c >> 4], kUpperHexDigits[c & 0x0F]}, 5};
        }
    }
    return table;
}

constexpr std::array<TwiceEscape, 256> kTwiceEscapes = makeTwiceEscapes();

// Each byte's place in the order of its encoding: escaped bytes by value, then kept ones.
constexpr std::array<std::uint16_t, 256> makeEncodedOrder() {
    std::array<std::uint16_t, 256> order{};
    for (int c = 0; c < 256; ++c) order[c] = static_cast<std::uint16_t>(isUnreserved(c) ? 256 + c : c);
    return order;
}

constexpr std::array<std::uint16_t, 256> kEncodedOrder = makeEncodedOrder();

// Up to this many bytes, three times the length plus the slack cannot overflow std::size_t.
constexpr std::size_t kUncheckedLength =
    (std::numeric_limits<std::size_t>::max() - kPercentEncodingSlack) / 3;

}  // namespace

constexpr EscapeTable kPercentEncoding = makeEscapeTable(isUnreserved);
constexpr EscapeTable kRfc2396Escaping = makeEscapeTable(isRfc2396Safe);

std::size_t escapedSize(std::string_view bytes, const EscapeTable& table) {
    if (bytes.size() > kUncheckedLength) {
        std::size_t size = 0;
        for (const char c : bytes) {
            size = checkedSum(size, table.escapes[static_cast<unsigned char>(c)].length);
        }
        checkedSum(size, kPercentEncodingSlack);
        return size;
    }
    std::size_t size = 0;
    for (const char c : bytes) size += table.escapes[static_cast<unsigned char>(c)].length;
    return size;
}

char* writeEscaped(char* out, std::string_view bytes, const EscapeTable& table) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = in + bytes.size();
    const Escape* const escapes = table.escapes.data();
    // Four bytes a step, stored as two pairs of eight bytes: fewer, independent stores than
    // one per byte, which measured about a third faster on form bodies.
    for (; end - in >= 4; in += 4) {
        std::size_t length;
        const std::uint64_t firstPair = joinedPair(escapes[in[0]], escapes[in[1]], length);
        std::memcpy(out, &firstPair, sizeof firstPair);
        out += length;
        const std::uint64_t secondPair = joinedPair(escapes[in[2]], escapes[in[3]], length);
        std::memcpy(out, &secondPair, sizeof secondPair);
        out += length;
    }
    for (; in != end; ++in) {
        const Escape& escape = escapes[*in];
        std::memcpy(out, &escape, sizeof escape);
        out += escape.length;
    }
    return out;
}

std::size_t twicePercentEncodedSize(std::string_view bytes) {
    std::size_t size = 0;
    for (const char c : bytes) {
        size = checkedSum(size, kTwiceEscapes[static_cast<unsigned char>(c)].length);
    }
    checkedSum(size, kPercentEncodingSlack);
    return size;
}

char* writeTwicePercentEncoded(char* out, std::string_view bytes) {
    for (const char c : bytes) {
        const TwiceEscape& escape = kTwiceEscapes[static_cast<unsigned char>(c)];
        std::memcpy(out, &escape, sizeof escape);
        out += escape.length;
    }
    return out;
}

bool sortsBeforeOnceEncoded(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < common && a[i] == b[i]) ++i;
    if (i == common) return a.size() < b.size();
    return kEncodedOrder[static_cast<unsigned char>(a[i])] <
           kEncodedOrder[static_cast<unsigned char>(b[i])];
}

void appendEscaped(std::string& out, std::string_view bytes, const EscapeTable& table) {
    // Short texts (header values, URLs) are escaped once, on the stack; long ones are
    // measured first so that the result is allocated once.
    constexpr std::size_t kShortText = 128;
    if (bytes.size() <= kShortText) {
        char escaped[3 * kShortText + kPercentEncodingSlack];
        out.append(escaped,
                   static_cast<std::size_t>(writeEscaped(escaped, bytes, table) - escaped));
        return;
    }
    const std::size_t start = out.size();
    const std::size_t size = escapedSize(bytes, table);
    out.resize(checkedSum(start, size + kPercentEncodingSlack));
    writeEscaped(out.data() + start, bytes, table);
    out.resize(start + size);
}

}  // namespace tqoauth::detail
