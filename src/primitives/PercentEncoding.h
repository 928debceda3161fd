// Escaping of bytes as "%XX", table-driven: the percent-encoding of signing (urlEncodedString and
// the signature base string) and the lighter RFC 2396 escaping of the application identifier
// differ only in the set of bytes they keep.
#ifndef TQOAUTH_SRC_PRIMITIVES_PERCENTENCODING_H
#define TQOAUTH_SRC_PRIMITIVES_PERCENTENCODING_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tqoauth::detail {

// Each byte's output as up to three characters plus their count in the fourth byte. Bodies
// mix kept bytes and escapes unpredictably, so the writer stores all four bytes and advances by
// the count instead of branching on every byte.
struct Escape {
    char text[3];
    std::uint8_t length;
};
static_assert(sizeof(Escape) == 4);

// The output of every byte value.
struct EscapeTable {
    std::array<Escape, 256> escapes;
};

// RFC 3986 section 2.3, as RFC 5849 section 3.6 requires: ALPHA / DIGIT / "-" / "." / "_" / "~"
// are kept, every other byte becomes "%XX" with upper-case digits.
extern const EscapeTable kPercentEncoding;
[[nodiscard]] constexpr bool isUnreserved(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// RFC 2396 section 2.4.3: controls, space, the delimiters "<>#%\"", the unwise characters
// "{}|\\^[]`", DEL and every byte outside ASCII are escaped; reserved characters such as "&"
// and "=" are kept.
extern const EscapeTable kRfc2396Escaping;

// The writers store whole words and vectors and keep only the characters meant, so the output
// buffer needs this many bytes of room beyond the escaped text.
inline constexpr std::size_t kPercentEncodingSlack = 16;

// The length of `bytes` once escaped, so that a caller can reserve exactly once;
// std::length_error when that length and the slack do not fit in std::size_t.
[[nodiscard]] std::size_t escapedSize(std::string_view bytes, const EscapeTable& table);

// Writes `bytes` escaped by `table` to `out`, which must have room for escapedSize(bytes) +
// kPercentEncodingSlack bytes; returns the position after the escaped text. The percent-encoding
// of signing runs sixteen bytes a step where the processor has SSSE3.
char* writeEscaped(char* out, std::string_view bytes, const EscapeTable& table);

// The same through the table alone, a few bytes a step on any processor: the reference for the
// vectorised writer.
char* writeEscapedByTable(char* out, std::string_view bytes, const EscapeTable& table);

// Appends the escaped form of `bytes` to `out`.
void appendEscaped(std::string& out, std::string_view bytes, const EscapeTable& table);

// How many bytes of `bytes` the percent-encoding of signing escapes; the ...ByBytes form, a byte
// at a time on any processor, is the reference for the vector form.
[[nodiscard]] std::size_t percentEscapedCount(std::string_view bytes);
[[nodiscard]] std::size_t percentEscapedCountByBytes(std::string_view bytes);

// Whether the percent-encoding of `bytes` is `bytes` itself; the same.
[[nodiscard]] bool needsNoPercentEncoding(std::string_view bytes);
[[nodiscard]] bool needsNoPercentEncodingByBytes(std::string_view bytes);

// The same with the percent-encoding of signing.
[[nodiscard]] std::size_t percentEncodedSize(std::string_view bytes);
inline char* writePercentEncoded(char* out, std::string_view bytes) {
    return writeEscaped(out, bytes, kPercentEncoding);
}
inline void appendPercentEncoded(std::string& out, std::string_view bytes) {
    appendEscaped(out, bytes, kPercentEncoding);
}

// Percent-encoding applied twice, as the base string holds the encoded parameters of RFC 5849
// section 3.4.1.3.2: kept bytes stay, every other byte becomes "%25XX". Eight bytes an entry,
// the text and, in the last byte, its length.
struct TwiceEscape {
    char text[7];
    std::uint8_t length;
};
static_assert(sizeof(TwiceEscape) == 8);

// The length of `bytes` encoded twice; std::length_error when it does not fit with the slack.
[[nodiscard]] std::size_t twicePercentEncodedSize(std::string_view bytes);

// Writes `bytes` encoded twice to `out`, which must have room for twicePercentEncodedSize(bytes)
// + kPercentEncodingSlack bytes; returns the position after them.
char* writeTwicePercentEncoded(char* out, std::string_view bytes);

// Whether `text` is the percent-encoding of its own decoding: every byte kept or "%XX" with
// upper-case digits standing for a byte that must be escaped. Such a text encodes its decoded
// bytes exactly, so it can stand for them without decoding.
[[nodiscard]] bool isCanonicallyEncoded(std::string_view text);

// Whether the name and the value of the form piece "name=value" (split at its first "=") are
// both canonically encoded, read in one pass.
[[nodiscard]] bool isCanonicalPiece(std::string_view piece);

// Whether `text` is canonically encoded where "=" may also stand up to `allowedEqualsSigns`
// times, a byte at a time: the reference for the vector form, and both checks above on
// processors without SSSE3.
[[nodiscard]] bool isCanonicalByBytes(std::string_view text, int allowedEqualsSigns);

// How the percent-encodings of two texts compare, each given decoded or, when `aIsEncoded` or
// `bIsEncoded`, canonically encoded (see isCanonicallyEncoded); negative, zero or positive.
// The same where at least one of the texts is decoded.
[[nodiscard]] int compareMixedEncodings(std::string_view a, bool aIsEncoded, std::string_view b,
                                        bool bIsEncoded);
[[nodiscard]] inline int compareEncodings(std::string_view a, bool aIsEncoded, std::string_view b,
                                          bool bIsEncoded) {
    if (aIsEncoded && bIsEncoded) return a.compare(b);
    return compareMixedEncodings(a, aIsEncoded, b, bIsEncoded);
}

// How the percent-encoding of `a` compares with that of `b` by bytes (negative: before, zero:
// equal, positive: after), computed on the bytes themselves: the escapes form a prefix-free code
// in which every "%XX" sorts before every kept byte, so the first byte where the texts differ
// decides, by that order.
[[nodiscard]] int compareOnceEncoded(std::string_view a, std::string_view b);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_PERCENTENCODING_H
