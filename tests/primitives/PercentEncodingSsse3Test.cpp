#include "primitives/PercentEncodingSsse3.h"

#include "TextsOfEveryLength.h"
#include "primitives/PercentEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tqoauth::detail {
namespace {

// Kept bytes at the edges of their ranges and the bytes just outside them, "%" with upper- and
// lower-case digits, "=" and bytes from 0x80 on.
constexpr std::string_view kTellingBytes = "-._~09AZaz/:@[`{\x7f%%%%FFAF3D2Dfa=\x80\xff";

#if defined(__x86_64__)
bool hasSsse3() { return __builtin_cpu_supports("ssse3"); }

TEST(PercentEncodingSsse3, CountsEscapedBytesAsTheByteLoopDoes) {
    if (!hasSsse3()) GTEST_SKIP() << "the processor has no SSSE3";
    forEveryTextAndAlignment(1, kTellingBytes, [](std::string_view text) {
        EXPECT_EQ(percentEscapedCountSsse3(text), percentEscapedCountByBytes(text))
            << testing::PrintToString(text);
    });
}

TEST(PercentEncodingSsse3, TellsTextsThatNeedNoEncodingAsTheByteLoopDoes) {
    if (!hasSsse3()) GTEST_SKIP() << "the processor has no SSSE3";
    // Mostly kept bytes, so that texts of every length are found needing none too.
    constexpr std::string_view kKeptBytes = "-._~09AZaz";
    forEveryTextAndAlignment(2, kKeptBytes, [](std::string_view text) {
        EXPECT_EQ(needsNoPercentEncodingSsse3(text), needsNoPercentEncodingByBytes(text))
            << testing::PrintToString(text);
    });
}
TEST(PercentEncodingSsse3, TellsCanonicalTextsAsTheByteLoopDoes) {
    if (!hasSsse3()) GTEST_SKIP() << "the processor has no SSSE3";
    // Random texts; the same texts encoded, so that long canonical runs end at every place; and
    // those with an escape of a kept byte or with lower-case digits put in at every place.
    forEveryTextAndAlignment(3, kTellingBytes, [](std::string_view text) {
        std::string encoded;
        appendPercentEncoded(encoded, text.substr(0, text.size() / 3));
        const std::size_t at = text.size() % (encoded.size() + 1);
        const std::string keptEscaped = std::string(encoded).insert(at, "%41");
        const std::string lowerCase = std::string(encoded).insert(at, "%3d");
        for (const std::string_view checked :
             {text, std::string_view(encoded), std::string_view(keptEscaped),
              std::string_view(lowerCase)}) {
            for (const int equalsSigns : {0, 1}) {
                EXPECT_EQ(isCanonicalSsse3(checked, equalsSigns),
                          isCanonicalByBytes(checked, equalsSigns))
                    << testing::PrintToString(checked) << " with " << equalsSigns << " \"=\"";
            }
        }
    });
}

TEST(PercentEncodingSsse3, WritesAsTheTableDoes) {
    if (!hasSsse3()) GTEST_SKIP() << "the processor has no SSSE3";
    forEveryTextAndAlignment(4, kTellingBytes, [](std::string_view text) {
        std::string written(3 * text.size() + kPercentEncodingSlack, '\0');
        std::string expected(3 * text.size() + kPercentEncodingSlack, '\0');
        written.resize(static_cast<std::size_t>(writePercentEncodedSsse3(written.data(), text) -
                                                written.data()));
        expected.resize(static_cast<std::size_t>(
            writeEscapedByTable(expected.data(), text, kPercentEncoding) - expected.data()));
        EXPECT_EQ(written, expected) << testing::PrintToString(text);
    });
}
#endif

}  // namespace
}  // namespace tqoauth::detail
