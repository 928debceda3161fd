#include "verify/TimestampWindow.h"

#include <gtest/gtest.h>

#include <limits>

namespace tqoauth::detail {
namespace {

TEST(TimestampWindow, ReadsNineteenDigitsAtMostAndNothingElse) {
    const struct {
        std::string_view text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"0", 0},
        {"1700000000", 1700000000},
        {"0000000000000000001", 1},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"00000000000000000001", std::nullopt},
        {"", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1x", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseTimestamp(c.text), c.seconds) << c.text;
    }
}

TEST(TimestampWindow, HoldsExactlyTheWindowEitherWay) {
    const struct {
        std::int64_t sent;
        std::int64_t window;
        bool within;
    } cases[] = {
        {1000, 0, true},    {1001, 0, false}, {999, 0, false},   {1300, 300, true},
        {1301, 300, false}, {700, 300, true}, {699, 300, false}, {1000, -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isWithinWindow(c.sent, 1000, c.window), c.within)
            << c.sent << " within " << c.window;
    }
}

// A window or a clock at the ends of the 64-bit range: the sums stop there instead of wrapping.
TEST(TimestampWindow, HoldsTheEndsOfTheRangeForAnyWindow) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    EXPECT_TRUE(isWithinWindow(kMost, 1000, kMost));
    EXPECT_TRUE(isWithinWindow(0, 1000, kMost));
    EXPECT_TRUE(isWithinWindow(kMost, kMost, 300));
    EXPECT_FALSE(isWithinWindow(kMost - 301, kMost, 300));
    EXPECT_EQ(secondsAfter(1700000000, kMost), kMost);
    EXPECT_EQ(secondsAfter(kMost - 1, 300), kMost);
    EXPECT_EQ(secondsAfter(-1000, -kMost), kLeast);
    EXPECT_EQ(secondsAfter(1700000000, 300), 1700000300);
}

}  // namespace
}  // namespace tqoauth::detail
