/*
 * Checks percent-encoding: ASCII letters, digits and the four marks - . _ ~ pass through, and any
 * other byte becomes a percent sign and two upper-case hex digits, whatever character it belongs
 * to. A table covers groups of characters and a sweep covers each single byte. The rest hold the
 * edges: a size whose tripled length overflows must throw, a second pass must escape the first,
 * and an absent text must not turn into an empty one.
 */
#include <tqoauth/TQURLEncode.h>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cctype>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tqoauth {
namespace {

std::string repeated(std::string_view text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

TEST(UrlEncodedString, EncodesTable) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // The row of controls passes its length of 4 because the text begins with NUL, where a plain C
    // string would end. The last row grows from 60 * 3 = 180 bytes to 60 * 5 = 300.
    const Case kCases[] = {
        {"empty", "", ""},
        {"unreserved set", "AZaz09-._~", "AZaz09-._~"},
        {"space is %20, plus is %2B", "a b+c", "a%20b%2Bc"},
        {"general delimiters", ":/?#[]@", "%3A%2F%3F%23%5B%5D%40"},
        {"sub-delimiters", "!$&'()*+,;=", "%21%24%26%27%28%29%2A%2B%2C%3B%3D"},
        {"excluded ASCII", "\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"percent sign, encoded twice", "%20", "%2520"},
        {"controls and DEL", std::string("\0\t\n\x7f", 4), "%00%09%0A%7F"},
        {"two-byte UTF-8", "\xC3\xA9", "%C3%A9"},
        {"three-byte UTF-8", "\xE2\x82\xAC", "%E2%82%AC"},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80", "%F0%9F%98%80"},
        {"invalid UTF-8 bytes byte by byte", "\xFF\xC3", "%FF%C3"},
        {"longer than the 128 bytes encoded on the stack", repeated("a b", 60),
         repeated("a%20b", 60)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(urlEncodedString(c.input), c.expected);
    }
}

// Three times a length above a third of the address space wraps around on a 32-bit machine:
// the encoding must fail cleanly instead of writing past a buffer sized for the wrapped value.
TEST(UrlEncodedString, RefusesATextWhoseEncodingCannotFitInMemory) {
    if (sizeof(std::size_t) > 4) GTEST_SKIP() << "needs a 32-bit address space";
    // With 32 bits this is 1431655765 + 2 = 1431655767, and three times that is 4294967301, which
    // wraps around to 5.
    const std::size_t size = std::numeric_limits<std::size_t>::max() / 3 + 2;
    // Anonymous pages read as zeros and no swap is reserved for them, so the huge text needs no
    // buffer filled by the test.
    void* region =
        mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) GTEST_SKIP() << "cannot map " << size << " bytes";
    const std::string_view zeros(static_cast<const char*>(region), size);
    EXPECT_THROW((void)urlEncodedString(zeros), std::length_error);
    munmap(region, size);
}

TEST(UrlEncodedString, SweepsAllBytes) {
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const std::string input(1, static_cast<char>(byte));
        const bool unreserved =
            std::isalnum(byte) || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        // Room for the percent sign, two digits and the closing NUL: byte 10 gives "%0A".
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
        EXPECT_EQ(urlEncodedString(input), unreserved ? input : std::string(escaped));
    }
}

// The first pass gives "a%20b%2Fc"; the second turns each percent sign into %25.
TEST(UrlEncodedString, EncodingTwiceEscapesTheFirstPass) {
    EXPECT_EQ(urlEncodedString(urlEncodedString("a b/c")), "a%2520b%252Fc");
}

TEST(UrlEncodedString, AbsentStaysAbsent) {
    EXPECT_EQ(urlEncodedString(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tqoauth
