/*
 * Runs isValidUtf8 over a table of well-formed texts and ill-formed ones, with the broken rule as
 * the name of the row.
 */
#include "primitives/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tqoauth::detail {
namespace {

TEST(IsValidUtf8, AcceptsWellFormedAndRejectsEveryIllFormedClass) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    // An overlong form spells a code point in more bytes than it needs: C0 AF would decode to 2F,
    // the slash. The rows starting with "abcdefgh" put the bad bytes behind eight good ones, so a
    // check that stops after the first word fails them.
    const Case kCases[] = {
        {"empty", "", true},
        {"ASCII longer than a word", "a=1&b=2&c=3&d=4", true},
        {"NUL byte", std::string("a\0b", 3), true},
        {"2, 3 and 4 bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"lone continuation", "\x80", false},
        {"overlong 2-byte", "\xC0\xAF", false},
        {"overlong 3-byte", "\xE0\x80\xAF", false},
        {"overlong 4-byte", "\xF0\x80\x80\xAF", false},
        {"encoded surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"truncated at the end", "abcdefgh\xE2\x82", false},
        {"truncated before ASCII", "\xE2\x82z", false},
        {"bytes F8 to FF", "\xF8\x88\x80\x80\x80", false},
        {"byte FF after a word of ASCII", "abcdefgh\xFF", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
    }
}

}  // namespace
}  // namespace tqoauth::detail
