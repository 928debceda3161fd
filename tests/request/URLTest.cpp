/*
 * Checks that URL::parse takes a text apart without changing it, and gives nullopt for what is no
 * URI reference. Letter case, dot segments and percent escapes come back as written.
 * withoutUserInfo gives a further URL that lacks the user and password but keeps the rest.
 */
#include <tqoauth/URLRequest.h>

#include <gtest/gtest.h>

namespace tqoauth {
namespace {

TEST(URL, TakesApartAsWritten) {
    struct Case {
        const char* text;
        Text query;
        Text fragment;
        Text user;
        Text password;
        std::string withoutUserInfo;
    };
    const std::nullopt_t none = std::nullopt;
    const Case kCases[] = {
        {"http://photos.example.net/photos?file=vacation.jpg&size=original",
         "file=vacation.jpg&size=original", none, none, none,
         "http://photos.example.net/photos?file=vacation.jpg&size=original"},
        {"http://a/p", none, none, none, none, "http://a/p"},
        {"http://a/p?", "", none, none, none, "http://a/p?"},
        {"http://a/p#frag?x", none, "frag?x", none, none, "http://a/p#frag?x"},
        {"http://a/p?q=1#f?x", "q=1", "f?x", none, none, "http://a/p?q=1#f?x"},
        {"https://User:Pass:word@Example.COM:8443/a/../b?x=%20", "x=%20", none, "User", "Pass:word",
         "https://Example.COM:8443/a/../b?x=%20"},
        {"http://user@host/", none, none, "user", none, "http://host/"},
        {"http://u:@h/", none, none, "u", "", "http://h/"},
        {"http://@h/", none, none, "", none, "http://h/"},
        {"http://[2001:db8::1]:8080/p?x", "x", none, none, none, "http://[2001:db8::1]:8080/p?x"},
        {"HTTP://u:p@[::1]/?a=%7e#z", "a=%7e", "z", "u", "p", "HTTP://[::1]/?a=%7e#z"},
        {"/relative/path?x=1", "x=1", none, none, none, "/relative/path?x=1"},
        {"http://u:p@/x?q#f", "q", "f", "u", "p", "http:///x?q#f"},
        {"http://@?#", "", "", "", none, "http://?#"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const std::optional<URL> url = URL::parse(c.text);
        // Fatal, because the checks below dereference the result.
        ASSERT_NE(url, std::nullopt);
        EXPECT_EQ(url->absoluteText(), c.text);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->fragment(), c.fragment);
        EXPECT_EQ(url->user(), c.user);
        EXPECT_EQ(url->password(), c.password);
        const std::optional<URL> stripped = url->withoutUserInfo();
        ASSERT_NE(stripped, std::nullopt);
        EXPECT_EQ(stripped->absoluteText(), c.withoutUserInfo);
        EXPECT_EQ(stripped->user(), std::nullopt);
        EXPECT_EQ(stripped->query(), c.query);
    }
}

TEST(URL, RejectsTextsThatAreNotURIReferences) {
    // The last text gives its length, 9 + 1 + 1 = 11, so that the NUL and the letter behind it are
    // part of it.
    const std::string kInvalid[] = {
        "http://a b/",
        "http://[::1/",
        "http://a/%zz",
        "http://a/%4",
        "http://a/\"quote\"",
        "http://a/<p>",
        std::string("http://a/\0b", 11),
    };
    for (const std::string& text : kInvalid) {
        SCOPED_TRACE(text);
        EXPECT_EQ(URL::parse(text), std::nullopt);
    }
    EXPECT_EQ(URL::parse(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tqoauth
