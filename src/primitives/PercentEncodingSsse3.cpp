#include "primitives/PercentEncodingSsse3.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "primitives/ByteScan.h"
#include "primitives/PercentEncoding.h"

namespace tqoauth::detail {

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

// The kept bytes of `v`, a bit a lane.
__attribute__((target("ssse3"))) unsigned keptBytes(__m128i v) {
    return lanesIn(nibbleClasses(v), kKeptClasses);
}

// 1 in the lanes of the sixteen bytes at `block` that are escaped, 0 in the others.
__attribute__((target("ssse3"))) __m128i escapedOnes(const unsigned char* block) {
    const __m128i classes = nibbleClasses(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)));
    const __m128i notKept =
        _mm_cmpeq_epi8(_mm_and_si128(classes, _mm_set1_epi8(static_cast<char>(kKeptClasses))),
                       _mm_setzero_si128());
    return _mm_and_si128(notKept, _mm_set1_epi8(1));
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

__attribute__((target("ssse3"))) std::size_t percentEscapedCountSsse3(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // The escaped lanes hold 1. The last bytes are counted in a copy padded with kept bytes.
    LaneCounter escaped;
    std::size_t i = 0;
    for (; i + 16 <= bytes.size(); i += 16) escaped.add(escapedOnes(data + i));
    if (i != bytes.size()) {
        unsigned char rest[16];
        std::memset(rest, 'a', sizeof rest);
        std::copy(data + i, data + bytes.size(), rest);
        escaped.add(escapedOnes(rest));
    }
    return escaped.total();
}

__attribute__((target("ssse3"))) bool needsNoPercentEncodingSsse3(std::string_view bytes) {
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
    return needsNoPercentEncodingByBytes(bytes);
}

// Whether `text` is canonical where "=" may stand `allowedEqualsSigns` times. Sixteen bytes a
// step, with the two bytes after them read for the escapes' digits; the last step overlaps the
// one before, so that no byte outside the text is read, and the last two bytes, which no escape
// fits in, are read one by one.
__attribute__((target("ssse3"))) bool isCanonicalSsse3(std::string_view text,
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
    return isCanonicalByBytes(text.substr(size - 2), equalsSignsLeft);
}

// Encodes sixteen bytes a step: a block of kept bytes is stored as it is, others group by group.
// The last partial block is handled by encoding the sixteen bytes that end the text, shifted down.
// The shift pads the block with kept bytes, whose output is taken back afterwards.
// Texts shorter than sixteen bytes go through the table.
__attribute__((target("ssse3"))) char* writePercentEncodedSsse3(char* out, std::string_view bytes) {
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

}  // namespace tqoauth::detail
