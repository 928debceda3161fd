#include "primitives/PrefixKeySort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tqoauth::detail {
namespace {

using namespace std::string_view_literals;

TEST(PrefixKey, ReadsTheFirstEightBytesBigEndianZeroPadded) {
    struct Case {
        const char* name;
        std::string_view text;
        std::uint64_t expected;
    };
    const Case kCases[] = {
        {"empty", ""sv, 0},
        {"one byte", "a"sv, 0x6100000000000000},
        {"seven bytes", "abcdefg"sv, 0x6162636465666700},
        {"eight bytes", "abcdefgh"sv, 0x6162636465666768},
        {"bytes past the eighth", "abcdefghij"sv, 0x6162636465666768},
        {"bytes from 0x80 as unsigned", "\x80\xff"sv, 0x80ff000000000000},
        {"a trailing NUL as padding", "a\0"sv, 0x6100000000000000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prefixKey(c.text), c.expected);
    }
}

// Texts of every length to 20 from a few bytes (NUL, "=", letters, bytes from 0x80), many of
// them sharing their first eight bytes or repeating another whole, so that keys tie often and
// the full order decides.
std::vector<std::string> randomTexts(std::mt19937& random, std::size_t count) {
    static constexpr std::string_view kBytes = "\0=ab\x7f\x80\xff"sv;
    static const std::string kSharedPrefixes[] = {"prefix__", std::string("ab\0\0\0\0\0\0", 8),
                                                  "\x80\xff\x80\xff\x80\xff\x80\xff"};
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned kind = random() % 4;
        if (kind == 0 && !texts.empty()) {
            texts.push_back(texts[random() % texts.size()]);
            continue;
        }
        std::string text = kind == 1 ? kSharedPrefixes[random() % std::size(kSharedPrefixes)] : "";
        for (std::size_t length = random() % 21; length > 0; --length) {
            text += kBytes[random() % kBytes.size()];
        }
        texts.push_back(text);
    }
    return texts;
}

// Each item carries its place in the input, so that an item moved without its text shows.
struct Item {
    std::string_view text;
    std::size_t id;
};

bool operator==(const Item& a, const Item& b) { return a.text == b.text && a.id == b.id; }

// Sizes on both sides of the insertion sort's limit and of the room the keys may take (16 bytes
// an item): at the limit of that room the keys are used, one byte short of it they are not.
TEST(SortByPrefixKey, SortsAsStdSortWithTheSameLessAroundEveryCutOff) {
    std::mt19937 random(7);
    const std::size_t kSizes[] = {0,  1,  2,  3,  7,  8,  9,   16,   31,
                                  32, 33, 34, 63, 64, 65, 200, 1000, 5000};
    for (const std::size_t size : kSizes) {
        for (int round = 0; round < 8; ++round) {
            const std::vector<std::string> texts = randomTexts(random, size);
            std::vector<Item> input;
            for (std::size_t i = 0; i < texts.size(); ++i) input.push_back({texts[i], i});
            const auto key = [](const Item& item) { return prefixKey(item.text); };
            // A total order, so that one result is right; and the texts alone, whose ties
            // leave only the order of the texts to compare.
            const auto byTextThenId = [](const Item& a, const Item& b) {
                return std::tie(a.text, a.id) < std::tie(b.text, b.id);
            };
            const auto byText = [](const Item& a, const Item& b) { return a.text < b.text; };
            std::vector<Item> expected = input;
            std::sort(expected.begin(), expected.end(), byTextThenId);
            std::vector<std::string_view> expectedTexts;
            for (const Item& item : expected) expectedTexts.push_back(item.text);

            const std::size_t keyRoom = size * 16;
            const std::size_t kRooms[] = {std::numeric_limits<std::size_t>::max(), keyRoom,
                                          keyRoom == 0 ? 0 : keyRoom - 1, 0};
            for (const std::size_t room : kRooms) {
                SCOPED_TRACE(testing::Message() << "size " << size << ", room " << room);
                std::vector<Item> items = input;
                sortByPrefixKey(items, key, byTextThenId, room);
                EXPECT_EQ(items, expected);

                items = input;
                sortByPrefixKey(items, key, byText, room);
                std::vector<std::string_view> sortedTexts;
                for (const Item& item : items) sortedTexts.push_back(item.text);
                EXPECT_EQ(sortedTexts, expectedTexts);
            }
        }
    }
}

}  // namespace
}  // namespace tqoauth::detail
