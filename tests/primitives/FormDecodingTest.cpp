/*
 * Checks form decoding, where "+" becomes a space, against percent decoding that can leave it
 * alone.
 */
#include "primitives/FormDecoding.h"

#include <gtest/gtest.h>

namespace tqoauth::detail {
namespace {

TEST(FormDecoding, DecodesEscapesAndPlusAndRefusesBrokenEscapes) {
    const struct {
        std::string_view text;
        // Absent when the text is refused as a whole: "%41%" yields no partial "A".
        std::optional<std::string> form;
    } cases[] = {
        {"", ""},
        {"a+b%41", "a bA"},
        {"%4a%4A%00", std::string("JJ\0", 3)},
        {"+++", "   "},
        {"%2B+", "+ "},
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"x%", std::nullopt},
        {"ab%2", std::nullopt},
        {"%41%", std::nullopt},
        {"%%41", std::nullopt},
        {"%zz-and-more", std::nullopt},
        {"plain text that is long enough to take the fast loop %7E",
         "plain text that is long enough to take the fast loop ~"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formDecoded(c.text), c.form) << c.text;
    }
    // With false, "+" stays literal while "%2B" is still decoded; form decoding would give "a b+".
    EXPECT_EQ(percentDecoded("a+b%2B", false), "a+b+");
}

}  // namespace
}  // namespace tqoauth::detail
