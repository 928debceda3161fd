#include "primitives/PercentEncoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tqoauth::detail {
namespace {

std::string encoded(std::string_view text) {
    std::string out;
    appendPercentEncoded(out, text);
    return out;
}

// Short texts over an alphabet where kept and escaped bytes, and bytes whose order changes once
// encoded ("~" against 0x7F, "-" against "%"), meet often.
std::string randomText(std::mt19937& random) {
    static constexpr char kAlphabet[] = {'a', 'Z', '0', '-', '.', '_', '~', '%', ' ', '&',
                                         '=', '\x7F', '\x80', '\xFF', '\0', '/'};
    std::string text(random() % 6, '\0');
    for (char& c : text) c = kAlphabet[random() % sizeof kAlphabet];
    return text;
}

TEST(PercentEncoding, OrdersTextsAsTheirEncodingsSort) {
    std::mt19937 random(5849);
    for (int round = 0; round < 200000; ++round) {
        const std::string a = randomText(random);
        const std::string b = randomText(random);
        ASSERT_EQ(sortsBeforeOnceEncoded(a, b), encoded(a) < encoded(b))
            << '"' << encoded(a) << "\" against \"" << encoded(b) << '"';
    }
}

TEST(PercentEncoding, TwiceEncodesEveryByteAsTwoPassesDo) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    std::string twice(twicePercentEncodedSize(all) + kPercentEncodingSlack, '\0');
    twice.resize(static_cast<std::size_t>(writeTwicePercentEncoded(twice.data(), all) -
                                          twice.data()));
    EXPECT_EQ(twice, encoded(encoded(all)));
}

}  // namespace
}  // namespace tqoauth::detail
