// Redis URLs as the store's options: each form, the defaults it leaves, and the reasons for
// the URLs it refuses, with a password never shown.
#include <tqoauth/TQRequestVerifier.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tqoauth {
namespace {

TEST(ParseRedisURL, ReadsEachForm) {
    struct Case {
        const char* url;
        std::string host;
        int port;
        std::string unixSocket;
        Text username;
        Text password;
        int database;
    };
    const Case kCases[] = {
        {"redis://cache.internal", "cache.internal", 6379, "", std::nullopt, std::nullopt, 0},
        {"redis://cache.internal:6380", "cache.internal", 6380, "", std::nullopt, std::nullopt, 0},
        {"redis://10.0.0.5:1/", "10.0.0.5", 1, "", std::nullopt, std::nullopt, 0},
        {"redis://10.0.0.5:65535/15", "10.0.0.5", 65535, "", std::nullopt, std::nullopt, 15},
        {"redis://[::1]:6390/2", "::1", 6390, "", std::nullopt, std::nullopt, 2},
        {"redis://[fe80::1]", "fe80::1", 6379, "", std::nullopt, std::nullopt, 0},
        {"redis://:s3cret@h", "h", 6379, "", std::nullopt, "s3cret", 0},
        {"redis://alice:s3cret@h:7000/3", "h", 7000, "", "alice", "s3cret", 3},
        // Percent-decoded: "%40" is '@', "%3A" ':', "%2F" '/', "%25" '%'.
        {"redis://al%40ce:p%3Aw%2Fd%25@h", "h", 6379, "", "al@ce", "p:w/d%", 0},
        // The last '@' ends the user information; ':' after the first belongs to the password.
        {"redis://bob:a:b@c@h", "h", 6379, "", "bob", "a:b@c", 0},
        {"redis://@h", "h", 6379, "", std::nullopt, std::nullopt, 0},
        {"unix:///run/redis/redis.sock", "127.0.0.1", 6379, "/run/redis/redis.sock", std::nullopt,
         std::nullopt, 0},
        {"unix:///run/redis.sock?db=4", "127.0.0.1", 6379, "/run/redis.sock", std::nullopt,
         std::nullopt, 4},
        {"unix://alice:pw@/tmp/r%20s.sock?db=0", "127.0.0.1", 6379, "/tmp/r s.sock", "alice", "pw",
         0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.url);
        std::string error = "untouched";
        const std::optional<TQRedisOptions> options = parseRedisURL(c.url, &error);
        ASSERT_TRUE(options.has_value()) << error;
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(options->host, c.host);
        EXPECT_EQ(options->port, c.port);
        EXPECT_EQ(options->unixSocket, c.unixSocket);
        EXPECT_EQ(options->username, c.username);
        EXPECT_EQ(options->password, c.password);
        EXPECT_EQ(options->database, c.database);
        // What a URL does not say keeps its default.
        EXPECT_EQ(options->connectTimeout, TQRedisOptions().connectTimeout);
        EXPECT_EQ(options->connections, TQRedisOptions().connections);
        EXPECT_EQ(options->keyPrefix, TQRedisOptions().keyPrefix);
    }
}

TEST(ParseRedisURL, RefusesWithAReasonAndMasksThePassword) {
    struct Case {
        const char* url;
        const char* error;
    };
    const Case kCases[] = {
        {"", "Redis URL \"\": not a redis:// or unix:// URL"},
        {"http://h", "Redis URL \"http://h\": not a redis:// or unix:// URL"},
        {"REDIS://h", "Redis URL \"REDIS://h\": not a redis:// or unix:// URL"},
        {"rediss://u:hunter2@h",
         "Redis URL \"rediss://u:***@h\": TLS (rediss://) is not available: reach a TLS Redis "
         "through a local TLS sidecar or a Unix socket"},
        {"redis://", "Redis URL \"redis://\": no host"},
        {"redis://:pw@", "Redis URL \"redis://:***@\": no host"},
        {"redis://h:", "Redis URL \"redis://h:\": an empty port"},
        {"redis://h:0", "Redis URL \"redis://h:0\": port \"0\" is not a number from 1 to 65535"},
        {"redis://h:65536",
         "Redis URL \"redis://h:65536\": port \"65536\" is not a number from 1 to 65535"},
        {"redis://h:-1", "Redis URL \"redis://h:-1\": port \"-1\" is not a number from 1 to 65535"},
        {"redis://h:63a",
         "Redis URL \"redis://h:63a\": port \"63a\" is not a number from 1 to 65535"},
        {"redis://[::1", "Redis URL \"redis://[::1\": an IPv6 address without its closing ']'"},
        {"redis://[::1]x", "Redis URL \"redis://[::1]x\": text after the IPv6 address"},
        {"redis://[::1]:", "Redis URL \"redis://[::1]:\": an empty port"},
        {"redis://h/x", "Redis URL \"redis://h/x\": database \"x\" is not a number"},
        {"redis://h/-1", "Redis URL \"redis://h/-1\": database \"-1\" is not a number"},
        {"redis://h/2147483648",
         "Redis URL \"redis://h/2147483648\": database \"2147483648\" is not a number"},
        {"redis://h/1?db=2", "Redis URL \"redis://h/1?db=2\": a query in a redis:// URL"},
        {"redis://h#f", "Redis URL \"redis://h#f\": a fragment"},
        {"redis://alice@h", "Redis URL \"redis://alice@h\": a user name without a password"},
        {"redis://alice:@h", "Redis URL \"redis://alice:***@h\": a user name without a password"},
        {"redis://u:p%4@h", "Redis URL \"redis://u:***@h\": a bad percent escape in the password"},
        {"redis://u:p%zz@h", "Redis URL \"redis://u:***@h\": a bad percent escape in the password"},
        {"redis://u%g1:p@h",
         "Redis URL \"redis://u%g1:***@h\": a bad percent escape in the user name"},
        // A password's unescaped '/' would otherwise leave "pa" to be read, and shown, as a port.
        {"redis://u:pa/ss@h",
         "Redis URL \"redis://u:***@h\": an unescaped '/', '?' or '#' in the user name or "
         "password"},
        {"redis://u:pa#ss@h", "Redis URL \"redis://u:***@h\": a fragment"},
        {"unix://", "Redis URL \"unix://\": no socket path"},
        {"unix:///", "Redis URL \"unix:///\": no socket path"},
        {"unix://h/s.sock",
         "Redis URL \"unix://h/s.sock\": a host in a unix:// URL (write unix:///path)"},
        {"unix:///s.sock?db=x",
         "Redis URL \"unix:///s.sock?db=x\": database \"x\" is not a number"},
        {"unix:///s.sock?password=pw",
         "Redis URL \"unix:///s.sock?password=pw\": unknown query parameter \"password\""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.url);
        std::string error;
        EXPECT_EQ(parseRedisURL(c.url, &error).has_value(), false);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(parseRedisURL(c.url), std::nullopt);  // without `error`
    }
}

}  // namespace
}  // namespace tqoauth
