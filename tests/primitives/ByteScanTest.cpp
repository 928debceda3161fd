#include "primitives/ByteScan.h"

#include "TextsOfEveryLength.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tqoauth::detail {
namespace {

// Bytes each scan looks for or stops at, and their neighbours in value, drawn far more often than
// the others so that every block holds a few: separators, quotes, escapes, word and token bytes
// at the edges of their ranges, tab, controls, DEL and bytes from 0x80 on.
constexpr std::string_view kTellingBytes = "&\"%_=!~.-09:/@AZ[`az{\t\x1f \x7f\x80\xff";

constexpr std::string_view kWordBytes = "_09AZaz";

TEST(ByteScan, FindsEveryByteAsTheByteLoopDoes) {
    for (const char byte : {'&', '"', '\x80'}) {
        forEveryTextAndAlignment(1, kTellingBytes, [byte](std::string_view text) {
            std::vector<std::size_t> found;
            std::vector<std::size_t> expected;
            forEachByte(text, byte, [&found](std::size_t at) { found.push_back(at); });
            forEachByteByBytes(text, byte, [&expected](std::size_t at) { expected.push_back(at); });
            EXPECT_EQ(found, expected) << testing::PrintToString(text);
        });
    }
}

TEST(ByteScan, CountsSeparatorRunEndsAsTheByteLoopDoes) {
    for (const char separator : {'&', '\xff'}) {
        forEveryTextAndAlignment(2, kTellingBytes, [separator](std::string_view text) {
            EXPECT_EQ(countSeparatorRunEnds(text, separator),
                      countSeparatorRunEndsByBytes(text, separator))
                << testing::PrintToString(text);
        });
    }
}

TEST(ByteScan, MeasuresLeadingWordBytesAsTheByteLoopDoes) {
    // Mostly word bytes, so that runs reach past whole blocks before the first other byte.
    std::mt19937 random(3);
    forEveryTextAndAlignment(3, kTellingBytes, [&random](std::string_view text) {
        std::string words(text);
        for (char& c : words) {
            if (random() % 24 != 0) c = kWordBytes[random() % kWordBytes.size()];
        }
        EXPECT_EQ(wordLength(words), wordLengthByBytes(words)) << testing::PrintToString(words);
        EXPECT_EQ(wordLength(text), wordLengthByBytes(text)) << testing::PrintToString(text);
    });
}

TEST(ByteScan, ScansToTheQuoteAsTheByteLoopDoes) {
    // Quotes made rare, so that the flags gather over whole blocks before one.
    std::mt19937 random(4);
    forEveryTextAndAlignment(4, kTellingBytes, [&random](std::string_view text) {
        std::string sparse(text);
        for (char& c : sparse) {
            if (c == '"' && random() % 8 != 0) c = 'q';
        }
        for (const std::string_view scanned : {text, std::string_view(sparse)}) {
            const QuoteScan found = scanToQuote(scanned);
            const QuoteScan expected = scanToQuoteByBytes(scanned);
            EXPECT_EQ(found.close, expected.close) << testing::PrintToString(scanned);
            EXPECT_EQ(found.holdsEscape, expected.holdsEscape) << testing::PrintToString(scanned);
            EXPECT_EQ(found.holdsUnprintable, expected.holdsUnprintable)
                << testing::PrintToString(scanned);
        }
    });
}

}  // namespace
}  // namespace tqoauth::detail
