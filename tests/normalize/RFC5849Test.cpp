#include "normalize/RFC5849.h"

#include "request/URLAccess.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace tqoauth::detail {
namespace {

struct Case {
    const char* input;
    const char* expected;
    bool asWritten;  // a view into the input rather than into the storage
};

// Whether `view` lies within `text`.
bool pointsInto(std::string_view view, std::string_view text) {
    return view.data() >= text.data() && view.data() + view.size() <= text.data() + text.size();
}

// RFC 5849 section 3.4.1.2. Expected texts from python3-oauthlib,
// signature.base_string_uri(INPUT), except the rows marked "oauthlib refuses": it raises
// ValueError for port 0 and for URLs without scheme or host, which are taken as written.
TEST(RFC5849BaseStringURI, NormalizesSchemeHostPortAndPath) {
    const Case kCases[] = {
        {"http://example.com/request", "http://example.com/request", true},
        {"http://example.com/request?b5=1#f", "http://example.com/request", true},
        {"http://h/p#f", "http://h/p", true},
        {"HTTP://EXAMPLE.COM:80/r", "http://example.com/r", false},
        {"Http://h/", "http://h/", false},
        {"http://hA/p", "http://ha/p", false},
        {"http://hZ/p", "http://hz/p", false},
        {"http://h:8080/p", "http://h:8080/p", true},
        {"http://h:443/p", "http://h:443/p", true},
        {"https://h:80/p", "https://h:80/p", true},
        {"https://h:443/p", "https://h/p", false},
        {"HTTPS://h:443/", "https://h/", false},
        {"http://h:80", "http://h/", false},
        {"http://h", "http://h/", false},
        {"http://h:0080/p", "http://h/p", false},
        {"http://h:08080/p", "http://h:8080/p", false},
        {"http://h:/p", "http://h/p", false},
        {"http://u@h/p", "http://h/p", false},
        {"http://@h", "http://h/", false},
        {"http://[::1]:8080/p", "http://[::1]:8080/p", true},
        {"http://[::A]/", "http://[::a]/", false},
        {"http://h/P%2fQ", "http://h/P%2fQ", true},
        // oauthlib refuses these.
        {"http://h:0/p", "http://h:0/p", true},
        {"http://h:00/p", "http://h:0/p", false},
        {"urn:x?q", "urn:x", true},
        {"/relative?q#f", "/relative", true},
        {"//h/p", "//h/p", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        const std::optional<URL> url = URL::parse(c.input);
        ASSERT_TRUE(url.has_value());
        std::string storage;
        const std::string_view uri = rfc5849BaseStringURI(*url, storage);
        EXPECT_EQ(uri, c.expected);
        EXPECT_EQ(pointsInto(uri, URLAccess::withoutQueryAndFragment(*url)), c.asWritten);
        EXPECT_EQ(storage.empty(), c.asWritten);
    }
}

// RFC 5849 section 3.4.1.1: the method in upper case, encoded. Expected texts from
// python3-oauthlib, utils.escape(INPUT.upper()), but for the non-ASCII row: Python upper-cases
// "é" too, where only ASCII letters are changed here (a method is an ASCII token).
TEST(RFC5849Method, UpperCasesAndEncodes) {
    const Case kCases[] = {
        {"GET", "GET", true},
        {"AZ", "AZ", true},
        {"", "", true},
        {"get", "GET", false},
        {"Post", "POST", false},
        {"az", "AZ", false},
        {"M-SEARCH", "M-SEARCH", false},
        {"@Z[", "%40Z%5B", false},
        {"a{z", "A%7BZ", false},
        {"A B", "A%20B", false},
        {"caf\xc3\xa9", "CAF%C3%A9", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        const std::string_view method = c.input;
        std::string storage;
        const std::string_view upper = rfc5849Method(method, storage);
        EXPECT_EQ(upper, c.expected);
        EXPECT_EQ(pointsInto(upper, method), c.asWritten);
        EXPECT_EQ(storage.empty(), c.asWritten);
    }
}

}  // namespace
}  // namespace tqoauth::detail
