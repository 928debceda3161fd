#include <tqoauth/TQURLEncode.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace tqoauth {
namespace {

TEST(UrlEncodedString, EncodesTable) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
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
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(urlEncodedString(c.input), c.expected);
    }
}

TEST(UrlEncodedString, SweepsAllBytes) {
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const std::string input(1, static_cast<char>(byte));
        const bool unreserved =
            std::isalnum(byte) || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
        EXPECT_EQ(urlEncodedString(input), unreserved ? input : std::string(escaped));
    }
}

TEST(UrlEncodedString, EncodingTwiceEscapesTheFirstPass) {
    EXPECT_EQ(urlEncodedString(urlEncodedString("a b/c")), "a%2520b%252Fc");
}

TEST(UrlEncodedString, AbsentStaysAbsent) {
    EXPECT_EQ(urlEncodedString(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tqoauth
