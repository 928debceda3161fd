#include "primitives/PercentEncoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "primitives/FormDecoding.h"

namespace tqoauth::detail {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

std::string encoded(std::string_view text) {
    std::string out;
    appendPercentEncoded(out, text);
    return out;
}

// Short texts over an alphabet where kept and escaped bytes, and bytes whose order changes once
// encoded ("~" against 0x7F, "-" against "%"), meet often.
std::string randomText(std::mt19937& random) {
    static constexpr char kAlphabet[] = {'a', 'Z', '0', '-',    '.',    '_',    '~',  '%',
                                         ' ', '&', '=', '\x7F', '\x80', '\xFF', '\0', '/'};
    std::string text(random() % 20, '\0');
    for (char& c : text) c = kAlphabet[random() % sizeof kAlphabet];
    return text;
}

TEST(PercentEncoding, OrdersTextsAsTheirEncodingsSort) {
    std::mt19937 random(5849);
    for (int round = 0; round < 200000; ++round) {
        const std::string a = randomText(random);
        std::string b = randomText(random);
        // Half the time a near copy, so that long common prefixes are compared too.
        if (round % 2 == 0) {
            b = a + b.substr(0, b.size() % 3);
            if (!b.empty()) b[random() % b.size()] = randomText(random).append("~").front();
        }
        const int order = encoded(a).compare(encoded(b));
        const int expected = (order > 0) - (order < 0);
        ASSERT_EQ(compareOnceEncoded(a, b), expected)
            << '"' << encoded(a) << "\" against \"" << encoded(b) << '"';
        // Either side may be held in its encoding instead.
        const auto sign = [](int order) { return (order > 0) - (order < 0); };
        ASSERT_EQ(sign(compareEncodings(encoded(a), true, b, false)), expected);
        ASSERT_EQ(sign(compareEncodings(a, false, encoded(b), true)), expected);
        ASSERT_EQ(sign(compareEncodings(encoded(a), true, encoded(b), true)), expected);
        ASSERT_TRUE(isCanonicallyEncoded(encoded(a)));
    }
}

TEST(PercentEncoding, TellsTextsThatAreNotTheEncodingOfTheirDecoding) {
    for (const std::string_view text :
         {"%2f", "%41", "%7E", "a+b", "a=b", "%", "x%2", "%2", "a b", "%%25", "\xC3\xA9"}) {
        EXPECT_FALSE(isCanonicallyEncoded(text)) << text;
    }
    for (const std::string_view text : {"", "abc-._~", "%2F", "%25%2541", "%C3%A9", "%00"}) {
        EXPECT_TRUE(isCanonicallyEncoded(text)) << text;
    }
    // Every escape, at every place of a text long enough to be read sixteen bytes at a time: it
    // is canonical only for a byte that must be escaped.
    for (int c = 0; c < 256; ++c) {
        const std::string escape = encoded(std::string(1, static_cast<char>(c)));
        const std::string written =
            escape.size() == 3 ? escape : std::string("%") + kUpperHex[c >> 4] + kUpperHex[c & 15];
        for (std::size_t at = 0; at < 40; at += 3) {
            const std::string text = std::string(at, 'a') + written + std::string(40 - at, 'b');
            ASSERT_EQ(isCanonicallyEncoded(text), escape.size() == 3) << text;
        }
    }
}

// The check reads sixteen bytes a step where the processor allows; it must answer as decoding
// and encoding again does, also where an escape crosses the steps' bounds.
TEST(PercentEncoding, TellsCanonicalTextsAsDecodingAndEncodingAgainDoes) {
    static constexpr char kAlphabet[] = {'%', '2',    'F', '4', '1', 'a',
                                         '~', '\x80', 'Z', 'f', '+', '='};
    std::mt19937 random(3986);
    for (int round = 0; round < 100000; ++round) {
        std::string text(random() % 64, '\0');
        for (char& c : text) c = kAlphabet[random() % (sizeof kAlphabet - (round % 2))];
        // Mostly kept bytes and whole escapes, so that canonical texts come up often too.
        if (round % 3 == 0) {
            for (std::size_t i = 0; i + 3 <= text.size(); i += 3 + random() % 4) {
                text.replace(i, 3, random() % 2 ? "%2F" : "%C3");
            }
        }
        const auto canonical = [](std::string_view part) {
            const std::optional<std::string> decoded = percentDecoded(part, false);
            return decoded && encoded(*decoded) == part;
        };
        ASSERT_EQ(isCanonicallyEncoded(text), canonical(text)) << text;
        // As a form piece, "=" may stand once, between name and value.
        std::string piece = text;
        for (int signs = round % 5 == 0 ? 2 : 1; signs > 0 && !piece.empty(); --signs) {
            piece[random() % piece.size()] = '=';
        }
        const std::size_t equals = piece.find('=');
        const bool expected =
            canonical(std::string_view(piece).substr(0, equals)) &&
            (equals == std::string::npos || canonical(std::string_view(piece).substr(equals + 1)));
        ASSERT_EQ(isCanonicalPiece(piece), expected) << piece;
    }
}

// The vectorised writer (where the processor has it) against the table, over random texts of
// every length around its sixteen-byte steps, with kept runs and escapes mixed in any way.
TEST(PercentEncoding, WritesAsTheTableDoesOverRandomInput) {
    std::mt19937 random(2396);
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 80, '\0');
        const unsigned keptShare = random() % 5;  // 0: any byte ... 4: kept bytes only
        for (char& c : text) {
            c = random() % 4 < keptShare ? "aZ09-._~"[random() % 8] : static_cast<char>(random());
        }
        std::string wide(3 * text.size() + kPercentEncodingSlack, '\0');
        std::string table(3 * text.size() + kPercentEncodingSlack, '\0');
        wide.resize(static_cast<std::size_t>(writeEscaped(wide.data(), text, kPercentEncoding) -
                                             wide.data()));
        table.resize(static_cast<std::size_t>(
            writeEscapedByTable(table.data(), text, kPercentEncoding) - table.data()));
        ASSERT_EQ(wide, table) << "input of " << text.size() << " bytes";
        ASSERT_EQ(percentEncodedSize(text), table.size());
        ASSERT_EQ(needsNoPercentEncoding(text), table == text);
    }
}

TEST(PercentEncoding, TwiceEncodesEveryByteAsTwoPassesDo) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    std::string twice(twicePercentEncodedSize(all) + kPercentEncodingSlack, '\0');
    twice.resize(
        static_cast<std::size_t>(writeTwicePercentEncoded(twice.data(), all) - twice.data()));
    EXPECT_EQ(twice, encoded(encoded(all)));
}

}  // namespace
}  // namespace tqoauth::detail
