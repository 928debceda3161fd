#include "primitives/PercentEncoding.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "primitives/Ascii.h"
#include "primitives/ByteScan.h"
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
char* writePercentEncodedWide(char* out, std::string_view bytes);
// SSSE3 is not part of the x86-64 baseline; the vectorised writer runs only where it is.
const bool kHasSsse3 = __builtin_cpu_supports("ssse3");
#endif

char* writeEscaped(char* out, std::string_view bytes, const EscapeTable& table) {
#if defined(__x86_64__)
    if (&table == &kPercentEncoding && kHasSsse3) return writePercentEncodedWide(out, bytes);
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

// Whether `text` is canonical where "=" may stand `allowedEqualsSigns` times, a byte at a time.
bool isCanonicalByBytes(std::string_view text, int allowedEqualsSigns) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (bytes[i] == '=' && allowedEqualsSigns-- > 0) continue;
        if (breaksCanonicalForm(bytes, text.size(), i)) return false;
    }
    return true;
}

#if defined(__SSE2__)
// The kept bytes of `v` as a vector mask.
__m128i keptLanes(__m128i v) {
    const __m128i letters = _mm_or_si128(lanesInRange(v, 'A', 'Z'), lanesInRange(v, 'a', 'z'));
    const __m128i marks = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')), _mm_cmpeq_epi8(v, _mm_set1_epi8('.'))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')), _mm_cmpeq_epi8(v, _mm_set1_epi8('~'))));
    return _mm_or_si128(_mm_or_si128(letters, lanesInRange(v, '0', '9')), marks);
}

unsigned keptBytes(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(keptLanes(v))); }

#endif

}  // namespace

std::size_t percentEscapedCount(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
#if defined(__SSE2__)
    // The escaped lanes hold 1. The last bytes are counted in a copy padded with kept bytes.
    LaneCounter escaped;
    const auto countIn = [&escaped](const unsigned char* block) {
        escaped.add(_mm_andnot_si128(
            keptLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block))), _mm_set1_epi8(1)));
    };
    std::size_t i = 0;
    for (; i + 16 <= bytes.size(); i += 16) countIn(data + i);
    if (i != bytes.size()) {
        unsigned char rest[16];
        std::memset(rest, 'a', sizeof rest);
        std::copy(data + i, data + bytes.size(), rest);
        countIn(rest);
    }
    return escaped.total();
#else
    std::size_t count = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        count += kPercentEncoding.escapes[data[i]].length != 1;
    }
    return count;
#endif
}

bool needsNoPercentEncoding(std::string_view bytes) {
#if defined(__SSE2__)
    // Sixteen bytes a step, the last step overlapping the one before. Texts of 4 to 15 bytes,
    // most names and values, are read as two overlapping words of 8 or 4 bytes, so that no byte
    // outside the text is read.
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    const auto load = [](const char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    const auto word = [](const char* at, std::size_t width) {
        std::uint64_t value = 0;
        std::memcpy(&value, at, width);
        return value;
    };
    if (size >= 16) {
        unsigned kept = 0xFFFF;
        for (std::size_t i = 0; i + 16 <= size; i += 16) kept &= keptBytes(load(data + i));
        return (kept & keptBytes(load(data + size - 16))) == 0xFFFF;
    }
    if (size >= 4) {
        const std::size_t width = size >= 8 ? 8 : 4;
        const __m128i words =
            _mm_set_epi64x(static_cast<long long>(word(data + size - width, width)),
                           static_cast<long long>(word(data, width)));
        // Lanes beyond a word of four bytes hold zeros, which are escaped: they are left out.
        const unsigned lanes = width == 8 ? 0xFFFF : 0x0F0F;
        return (keptBytes(words) & lanes) == lanes;
    }
#endif
    for (const char c : bytes) {
        if (kPercentEncoding.escapes[static_cast<unsigned char>(c)].length != 1) return false;
    }
    return true;
}

std::size_t percentEncodedSize(std::string_view bytes) {
    if (bytes.size() > kUncheckedLength) return escapedSize(bytes, kPercentEncoding);
    return bytes.size() + 2 * percentEscapedCount(bytes);
}

#if defined(__x86_64__)
namespace {

// Byte classes told apart by a byte's two nibbles: a byte is in a class when the table entries of
// its high and its low nibble both hold the class's bit, so each class is a set of high nibbles
// by a set of low nibbles. The kept bytes are six such classes, the upper-case hexadecimal
// digits two. Bytes from 0x80 on are in none.
struct NibbleClass {
    unsigned highNibbles;  // bit n set: high nibble n is in the class
    unsigned lowNibbles;
};

constexpr NibbleClass kNibbleClasses[] = {
    {1u << 4 | 1u << 6, 0xFFFE},       // A-O, a-o
    {1u << 5 | 1u << 7, 0x07FF},       // P-Z, p-z
    {1u << 3, 0x03FF},                 // 0-9
    {1u << 2, 1u << 0xD | 1u << 0xE},  // "-" "."
    {1u << 5, 1u << 0xF},              // "_"
    {1u << 7, 1u << 0xE},              // "~"
    {1u << 4, 0x007E},                 // A-F
};
constexpr std::uint8_t kKeptClasses = 0x3F;
constexpr std::uint8_t kDigitClass = 0x04;
constexpr std::uint8_t kHexLetterClass = 0x40;

constexpr std::array<std::uint8_t, 16> nibbleTable(bool high) {
    std::array<std::uint8_t, 16> table{};
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
        for (std::size_t k = 0; k < std::size(kNibbleClasses); ++k) {
            const unsigned nibbles =
                high ? kNibbleClasses[k].highNibbles : kNibbleClasses[k].lowNibbles;
            if ((nibbles >> nibble) & 1u) table[nibble] |= static_cast<std::uint8_t>(1u << k);
        }
    }
    return table;
}

constexpr std::array<std::uint8_t, 16> kHighNibbleClasses = nibbleTable(true);
constexpr std::array<std::uint8_t, 16> kLowNibbleClasses = nibbleTable(false);

constexpr bool nibbleClassesMatchTheBytes() {
    for (int c = 0; c < 256; ++c) {
        const unsigned classes = kHighNibbleClasses[c >> 4] & kLowNibbleClasses[c & 15];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (((classes & kKeptClasses) != 0) != isUnreserved(c)) return false;
        if (((classes & (kDigitClass | kHexLetterClass)) != 0) != hex) return false;
    }
    return true;
}
static_assert(nibbleClassesMatchTheBytes());

__attribute__((target("ssse3"))) __m128i nibbleClasses(__m128i v) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_shuffle_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHighNibbleClasses.data())),
        _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
    const __m128i low = _mm_shuffle_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLowNibbleClasses.data())),
        _mm_and_si128(v, nibble));
    return _mm_and_si128(high, low);
}

// The lanes whose classes hold any of `wanted`.
__attribute__((target("ssse3"))) unsigned lanesIn(__m128i classes, std::uint8_t wanted) {
    const __m128i none = _mm_cmpeq_epi8(
        _mm_and_si128(classes, _mm_set1_epi8(static_cast<char>(wanted))), _mm_setzero_si128());
    return ~static_cast<unsigned>(_mm_movemask_epi8(none)) & 0xFFFF;
}

// The values of the upper-case hexadecimal digits among `v`; other lanes hold some value up to
// 15, so that shifting them by four never carries into the next lane.
__attribute__((target("ssse3"))) __m128i hexValues(__m128i v) {
    const __m128i letters = _mm_cmpgt_epi8(v, _mm_set1_epi8('9'));
    return _mm_and_si128(_mm_add_epi8(_mm_and_si128(v, _mm_set1_epi8(0x0F)),
                                      _mm_and_si128(letters, _mm_set1_epi8(9))),
                         _mm_set1_epi8(0x0F));
}

// The lanes of the sixteen bytes at `bytes` (eighteen readable) that break the canonical form:
// a byte neither kept nor "%", a "%" without two upper-case digits after it, or an escape of a
// kept byte. `equalsSigns` is set to the lanes holding "=".
__attribute__((target("ssse3"))) unsigned brokenLanes(const unsigned char* bytes,
                                                      unsigned& equalsSigns) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 1));
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2));
    const __m128i classes = nibbleClasses(v);
    const auto percents =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('%'))));
    equalsSigns = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('='))));
    // Digits at each lane's place, and two places on: the digit one place on is the lane's
    // neighbour's, or for the last lane that of the block two places on.
    constexpr std::uint8_t kHexClasses = kDigitClass | kHexLetterClass;
    const unsigned digits = lanesIn(classes, kHexClasses);
    const unsigned digitsTwoOn = lanesIn(nibbleClasses(low), kHexClasses);
    const unsigned digitsOneOn = (digits >> 1) | ((digitsTwoOn >> 14) & 1u) << 15;
    const unsigned digitsAfter = digitsOneOn & digitsTwoOn;
    // The byte each escape stands for.
    const __m128i escaped = _mm_or_si128(_mm_slli_epi16(hexValues(high), 4), hexValues(low));
    const unsigned keptEscapes = lanesIn(nibbleClasses(escaped), kKeptClasses);
    return ~(lanesIn(classes, kKeptClasses) | percents) | (percents & (~digitsAfter | keptEscapes));
}

// Whether the `lanes` of the block at `bytes` are canonical, "=" counted against
// `equalsSignsLeft`.
__attribute__((target("ssse3"))) bool blockHolds(const unsigned char* bytes, unsigned lanes,
                                                 int& equalsSignsLeft) {
    unsigned equalsSigns = 0;
    const unsigned broken = brokenLanes(bytes, equalsSigns) & lanes;
    equalsSigns &= lanes;
    // At most one "=" is ever allowed, so two in a block count as too many.
    if (equalsSigns != 0) equalsSignsLeft -= (equalsSigns & (equalsSigns - 1)) != 0 ? 2 : 1;
    return (broken & ~equalsSigns) == 0 && equalsSignsLeft >= 0;
}

// Whether `text` is canonical where "=" may stand `allowedEqualsSigns` times. Sixteen bytes a
// step, with the two bytes after them read for the escapes' digits; the last step overlaps the
// one before, so that no byte outside the text is read, and the last two bytes, which no escape
// fits in, are read one by one.
__attribute__((target("ssse3"))) bool isCanonicalWithEqualsSigns(std::string_view text,
                                                                 int allowedEqualsSigns) {
    // A step reads eighteen bytes; shorter texts, most names and values, are read a byte at a
    // time.
    constexpr std::size_t kShortText = 18;
    if (text.size() < kShortText) return isCanonicalByBytes(text, allowedEqualsSigns);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    int equalsSignsLeft = allowedEqualsSigns;
    std::size_t i = 0;
    for (; i + 18 <= size; i += 16) {
        if (!blockHolds(bytes + i, 0xFFFF, equalsSignsLeft)) return false;
    }
    // The bytes left but the last two, in a block that ends where the text does, its lanes
    // read already left out.
    const std::size_t lastBlock = size - 18;
    if (i < size - 2) {
        const unsigned fresh = 0xFFFFu & ~((1u << (i - lastBlock)) - 1);
        if (!blockHolds(bytes + lastBlock, fresh, equalsSignsLeft)) return false;
    }
    // No escape fits in the last two bytes.
    for (std::size_t at = size - 2; at < size; ++at) {
        if (bytes[at] == '=' && equalsSignsLeft-- > 0) continue;
        if (breaksCanonicalForm(bytes, size, at)) return false;
    }
    return true;
}

}  // namespace
#endif

#if defined(__x86_64__)
namespace {

// For four input bytes of which the bits of the index are the escaped ones, where each output
// byte comes from in a vector of the four bytes (lanes 0 to 3), their high hexadecimal digits
// (4 to 7), their low ones (8 to 11) and "%" (12); the lanes after the output are zero.
using EscapeShuffle = std::array<std::uint8_t, 16>;

constexpr std::array<EscapeShuffle, 16> makeEscapeShuffles() {
    std::array<EscapeShuffle, 16> shuffles{};
    for (int escaped = 0; escaped < 16; ++escaped) {
        EscapeShuffle& shuffle = shuffles[escaped];
        for (std::uint8_t& lane : shuffle) lane = 0x80;  // zero
        std::size_t length = 0;
        for (std::uint8_t byte = 0; byte < 4; ++byte) {
            if ((escaped >> byte) & 1) {
                shuffle[length++] = 12;
                shuffle[length++] = static_cast<std::uint8_t>(4 + byte);
                shuffle[length++] = static_cast<std::uint8_t>(8 + byte);
            } else {
                shuffle[length++] = byte;
            }
        }
    }
    return shuffles;
}

alignas(16) constexpr std::array<EscapeShuffle, 16> kEscapeShuffles = makeEscapeShuffles();

// Writes the escaped form of the first `kGroups` groups of four bytes of `v`, whose kept bytes
// are the bits of `kept`: each group is spread by one shuffle into its kept bytes and escapes,
// the digits looked up by a shuffle too. Each store writes sixteen bytes and keeps those meant,
// which the slack allows.
template <int kGroups>
__attribute__((target("ssse3"), always_inline)) inline char* writeEscapedGroups(char* out,
                                                                                __m128i v,
                                                                                unsigned kept) {
    const __m128i digits = _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B',
                                         'C', 'D', 'E', 'F');
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i percent = _mm_set1_epi8('%');
    const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
    const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(v, nibble));
    const __m128i bytesAndHigh[2] = {_mm_unpacklo_epi32(v, high), _mm_unpackhi_epi32(v, high)};
    const __m128i lowAndPercent[2] = {_mm_unpacklo_epi32(low, percent),
                                      _mm_unpackhi_epi32(low, percent)};
    const unsigned escaped = ~kept & 0xFFFF;
    // How many bytes each group escapes, a nibble each, counted in one word: the places the
    // groups are stored at then follow without waiting on a load.
    unsigned counts = escaped - ((escaped >> 1) & 0x5555);
    counts = (counts & 0x3333) + ((counts >> 2) & 0x3333);
    for (int group = 0; group < kGroups; ++group) {
        const __m128i source =
            group % 2 == 0 ? _mm_unpacklo_epi64(bytesAndHigh[group / 2], lowAndPercent[group / 2])
                           : _mm_unpackhi_epi64(bytesAndHigh[group / 2], lowAndPercent[group / 2]);
        const EscapeShuffle& shuffle = kEscapeShuffles[(escaped >> (4 * group)) & 0xF];
        const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(shuffle.data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(source, lanes));
        out += 4 + 2 * ((counts >> (4 * group)) & 0xF);
    }
    return out;
}

// Read from offset 16 - n, the lanes that move the last n bytes of a block to its front, the
// others zero; and the kept bytes that fill the lanes after them.
constexpr std::array<std::uint8_t, 32> makeTailLanes() {
    std::array<std::uint8_t, 32> lanes{};
    for (std::size_t i = 0; i < lanes.size(); ++i) lanes[i] = i < 16 ? std::uint8_t(i) : 0x80;
    return lanes;
}

constexpr std::array<std::uint8_t, 32> makeTailPadding() {
    std::array<std::uint8_t, 32> padding{};
    for (std::size_t i = 16; i < padding.size(); ++i) padding[i] = 'a';
    return padding;
}

constexpr std::array<std::uint8_t, 32> kTailLanes = makeTailLanes();
constexpr std::array<std::uint8_t, 32> kTailPadding = makeTailPadding();

}  // namespace

// Sixteen bytes a step: a run of kept bytes is stored as it is, others are spread group by
// group. The last bytes of a text of sixteen or more take one more step: the block that ends
// with the text, moved down so that they come first and padded with kept bytes; only the
// groups holding them are spread, and what the padding added is taken back. Shorter texts go
// through the table.
__attribute__((target("ssse3"))) char* writePercentEncodedWide(char* out, std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = in + bytes.size();
    for (; end - in >= 16; in += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const unsigned kept = lanesIn(nibbleClasses(v), kKeptClasses);
        if (kept == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            out += 16;
        } else {
            out = writeEscapedGroups<4>(out, v, kept);
        }
    }
    const auto rest = static_cast<std::size_t>(end - in);
    if (rest == 0) return out;
    if (bytes.size() < 16) return writeEscapedByTable(out, bytes, kPercentEncoding);
    const __m128i lastBlock = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const __m128i lanes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTailLanes.data() + 16 - rest));
    const __m128i padding =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTailPadding.data() + 16 - rest));
    const __m128i v = _mm_or_si128(_mm_shuffle_epi8(lastBlock, lanes), padding);
    const unsigned kept = lanesIn(nibbleClasses(v), kKeptClasses);
    if (kept == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        return out + rest;
    }
    const std::size_t groups = (rest + 3) / 4;
    switch (groups) {
        case 1:
            out = writeEscapedGroups<1>(out, v, kept);
            break;
        case 2:
            out = writeEscapedGroups<2>(out, v, kept);
            break;
        case 3:
            out = writeEscapedGroups<3>(out, v, kept);
            break;
        default:
            out = writeEscapedGroups<4>(out, v, kept);
            break;
    }
    return out - (4 * groups - rest);
}
#endif

bool isCanonicallyEncoded(std::string_view text) {
#if defined(__x86_64__)
    if (kHasSsse3) return isCanonicalWithEqualsSigns(text, 0);
#endif
    return isCanonicalByBytes(text, 0);
}

bool isCanonicalPiece(std::string_view piece) {
#if defined(__x86_64__)
    if (kHasSsse3) return isCanonicalWithEqualsSigns(piece, 1);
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
