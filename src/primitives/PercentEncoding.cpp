#include "primitives/PercentEncoding.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "primitives/Ascii.h"
#include "primitives/PercentEncodingSsse3.h"
#include "primitives/SizeArithmetic.h"

namespace tqoauth::detail {
namespace {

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
    for (int c = 0; c < 256; ++c)
        order[c] = static_cast<std::uint16_t>(isUnreserved(c) ? 256 + c : c);
    return order;
}

constexpr std::array<std::uint16_t, 256> kEncodedOrder = makeEncodedOrder();

// The value of an upper-case hexadecimal digit; -1 for any other byte.
constexpr std::array<int, 256> makeUpperHexValues() {
    std::array<int, 256> values{};
    for (int c = 0; c < 256; ++c) {
        values[c] = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    }
    return values;
}

constexpr std::array<int, 256> kUpperHexValues = makeUpperHexValues();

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

#if defined(__x86_64__)
// SSSE3 is not part of the x86-64 baseline; the vectorised writer runs only where it is.
const bool kHasSsse3 = __builtin_cpu_supports("ssse3");
#endif

char* writeEscaped(char* out, std::string_view bytes, const EscapeTable& table) {
#if defined(__x86_64__)
    if (&table == &kPercentEncoding && kHasSsse3) return writePercentEncodedSsse3(out, bytes);
#endif
    return writeEscapedByTable(out, bytes, table);
}

char* writeEscapedByTable(char* out, std::string_view bytes, const EscapeTable& table) {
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

int compareOnceEncoded(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    // The first differing byte, eight bytes a step; the lowest differing bit of the words'
    // difference marks it (the highest where a word keeps its first byte highest).
    for (; i + 8 <= common; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (x != y) {
            const int bit = kBigEndian ? __builtin_clzll(x ^ y) : __builtin_ctzll(x ^ y);
            i += static_cast<std::size_t>(bit / 8);
            break;
        }
    }
    while (i < common && a[i] == b[i]) ++i;
    if (i == common) return a.size() < b.size() ? -1 : a.size() == b.size() ? 0 : 1;
    return kEncodedOrder[static_cast<unsigned char>(a[i])] <
                   kEncodedOrder[static_cast<unsigned char>(b[i])]
               ? -1
               : 1;
}

namespace {

// Whether the byte at `i` breaks the canonical form: a "%" not followed by two upper-case digits
// of a byte that is escaped, or a byte that is neither kept nor "%". Digits and letters are kept
// bytes, so the digits of an escape pass on their own, and a check can start at any position.
bool breaksCanonicalForm(const unsigned char* bytes, std::size_t size, std::size_t i) {
    const unsigned char c = bytes[i];
    if (c != '%') return kPercentEncoding.escapes[c].length != 1;
    if (i + 2 >= size) return true;
    const int high = kUpperHexValues[bytes[i + 1]];
    const int low = kUpperHexValues[bytes[i + 2]];
    return high < 0 || low < 0 || kPercentEncoding.escapes[(high << 4) | low].length != 3;
}

}  // namespace

bool isCanonicalByBytes(std::string_view text, int allowedEqualsSigns) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (bytes[i] == '=' && allowedEqualsSigns-- > 0) continue;
        if (breaksCanonicalForm(bytes, text.size(), i)) return false;
    }
    return true;
}

std::size_t percentEscapedCountByBytes(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t count = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        count += kPercentEncoding.escapes[data[i]].length != 1;
    }
    return count;
}

std::size_t percentEscapedCount(std::string_view bytes) {
#if defined(__x86_64__)
    if (kHasSsse3) return percentEscapedCountSsse3(bytes);
#endif
    return percentEscapedCountByBytes(bytes);
}

bool needsNoPercentEncodingByBytes(std::string_view bytes) {
    for (const char c : bytes) {
        if (kPercentEncoding.escapes[static_cast<unsigned char>(c)].length != 1) return false;
    }
    return true;
}

bool needsNoPercentEncoding(std::string_view bytes) {
#if defined(__x86_64__)
    if (kHasSsse3) return needsNoPercentEncodingSsse3(bytes);
#endif
    return needsNoPercentEncodingByBytes(bytes);
}

std::size_t percentEncodedSize(std::string_view bytes) {
    if (bytes.size() > kUncheckedLength) return escapedSize(bytes, kPercentEncoding);
    return bytes.size() + 2 * percentEscapedCount(bytes);
}

bool isCanonicallyEncoded(std::string_view text) {
#if defined(__x86_64__)
    if (kHasSsse3) return isCanonicalSsse3(text, 0);
#endif
    return isCanonicalByBytes(text, 0);
}

bool isCanonicalPiece(std::string_view piece) {
#if defined(__x86_64__)
    if (kHasSsse3) return isCanonicalSsse3(piece, 1);
#endif
    return isCanonicalByBytes(piece, 1);
}

namespace {

// Reads the byte values of a text given decoded or canonically encoded.
class EncodedOrderReader {
public:
    EncodedOrderReader(std::string_view text, bool encoded) : _text(text), _encoded(encoded) {}
    [[nodiscard]] bool done() const { return _position == _text.size(); }
    std::uint16_t next() {
        const auto c = static_cast<unsigned char>(_text[_position]);
        if (_encoded && c == '%') {
            const auto value = static_cast<unsigned char>(
                (kUpperHexValues[static_cast<unsigned char>(_text[_position + 1])] << 4) |
                kUpperHexValues[static_cast<unsigned char>(_text[_position + 2])]);
            _position += 3;
            return kEncodedOrder[value];
        }
        ++_position;
        return kEncodedOrder[c];
    }

private:
    std::string_view _text;
    bool _encoded;
    std::size_t _position = 0;
};

}  // namespace

int compareMixedEncodings(std::string_view a, bool aIsEncoded, std::string_view b,
                          bool bIsEncoded) {
    if (aIsEncoded && bIsEncoded) return a.compare(b);
    if (!aIsEncoded && !bIsEncoded) return compareOnceEncoded(a, b);
    EncodedOrderReader left(a, aIsEncoded);
    EncodedOrderReader right(b, bIsEncoded);
    while (!left.done() && !right.done()) {
        const std::uint16_t x = left.next();
        const std::uint16_t y = right.next();
        if (x != y) return x < y ? -1 : 1;
    }
    return right.done() - left.done();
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
