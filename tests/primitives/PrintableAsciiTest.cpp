#include "primitives/PrintableAscii.h"

#include <gtest/gtest.h>

#include <string>

namespace tqoauth::detail {
namespace {

// Every position, in the blocks read sixteen bytes at a time and in the rest after them.
TEST(PrintableAscii, FindsAControlOrNonAsciiByteAnywhere) {
    const std::string printable = "OAuth oauth_consumer_key=\"ck\", oauth_nonce=\"n\"\t~ ";
    EXPECT_TRUE(isPrintableAsciiOrTab(printable));
    for (std::size_t at = 0; at < printable.size(); ++at) {
        for (const char bad : {'\0', '\x1f', '\x7f', '\x80', '\xff', '\n'}) {
            std::string text = printable;
            text[at] = bad;
            EXPECT_FALSE(isPrintableAsciiOrTab(text)) << "byte " << int(bad) << " at " << at;
        }
    }
}

}  // namespace
}  // namespace tqoauth::detail
