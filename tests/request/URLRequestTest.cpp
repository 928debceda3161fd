/*
 * Checks a request as a plain value: what a new one holds, how header fields are found, replaced
 * and removed, and that changes to a copy leave the original alone. Absent and empty are different
 * states for the body.
 */
#include <tqoauth/URLRequest.h>

#include <gtest/gtest.h>

namespace tqoauth {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

TEST(URLRequest, StartsAsGetWithoutURLFieldsOrBody) {
    const URLRequest request;
    EXPECT_EQ(request.method(), "GET");
    EXPECT_EQ(request.url(), std::nullopt);
    EXPECT_EQ(request.headerFieldCount(), 0u);
    EXPECT_EQ(request.body(), std::nullopt);
}

TEST(URLRequest, HeaderNamesMatchWithoutRegardToCase) {
    URLRequest request;
    request.setHeaderField("Content-Type", "text/plain");
    request.setHeaderField("Accept", "*/*");
    request.setHeaderField("X-Last", "1");
    EXPECT_EQ(request.headerField("content-TYPE"), "text/plain");
    EXPECT_EQ(request.headerField("Missing"), std::nullopt);

    // Replacing keeps the place in the list but takes over the new spelling of the name, so the
    // field stays first.
    request.setHeaderField("CONTENT-TYPE", "application/json");
    EXPECT_EQ(request.headerFields(),
              (Fields{{"CONTENT-TYPE", "application/json"}, {"Accept", "*/*"}, {"X-Last", "1"}}));

    // Setting an absent value removes the field, again matched without regard to case, and the
    // others keep their order.
    request.setHeaderField("accept", std::nullopt);
    EXPECT_EQ(request.headerFields(),
              (Fields{{"CONTENT-TYPE", "application/json"}, {"X-Last", "1"}}));
    EXPECT_EQ(request.headerFieldCount(), 2u);
}

TEST(URLRequest, CopiesAreIndependent) {
    URLRequest original(URL::parse("http://example.com/a"));
    original.setBody(std::string());
    URLRequest copy = original;
    copy.setMethod("POST");
    copy.setHeaderField("X", "1");
    copy.setBody("changed");
    copy.setURL(URL::parse("http://example.com/b"));
    EXPECT_EQ(original.method(), "GET");
    EXPECT_EQ(original.headerFieldCount(), 0u);
    EXPECT_EQ(original.body(), std::string());  // empty, which is not absent
    EXPECT_EQ(original.url()->absoluteText(), "http://example.com/a");
}

}  // namespace
}  // namespace tqoauth
