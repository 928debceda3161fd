#include <tqoauth/TQRequestVerifier.h>

#include <cstdlib>
#include <string>

#include "primitives/FormDecoding.h"

namespace tqoauth {
namespace {

// The URL as a message may show it: everything between the first ':' of the user information
// and the last '@' replaced by "***", which covers a password holding '/', '?', '#' or '@'.
std::string masked(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    const std::size_t colon = url.find(':', scheme + 3);
    const std::size_t at = url.rfind('@');
    // A first ':' after the last '@' belongs to the port, so there is no password between them to
    // replace.
    if (colon == std::string_view::npos || at == std::string_view::npos || at < colon) {
        return std::string(url);
    }
    return std::string(url.substr(0, colon + 1)) + "***" + std::string(url.substr(at));
}

// %XX escapes read as their bytes; "+" stays a plus in a URL's user information and path.
std::optional<std::string> percentDecoded(std::string_view text) {
    return detail::percentDecoded(text, false);
}

// A decimal number from `lowest` to `highest`, digits only.
std::optional<long> number(std::string_view text, long lowest, long highest) {
    // Ten digits at most give 9999999999, which a 64-bit long holds, so the range can be checked
    // after the loop. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return std::nullopt;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

// user[:password] before the '@' of an authority, percent-decoded; "" when fine, else why not.
std::string readUserInfo(std::string_view userInfo, TQRedisOptions& options) {
    // Split before decoding, at the first ':', so that a user name can hold a ':' written as %3A,
    // while the password may hold further plain ones. Without a ':', the npos makes substr take
    // the whole text as the user name.
    const std::size_t colon = userInfo.find(':');
    const std::optional<std::string> user = percentDecoded(userInfo.substr(0, colon));
    if (!user) return "a bad percent escape in the user name";
    if (colon == std::string_view::npos) {
        return user->empty() ? std::string() : "a user name without a password";
    }
    const std::optional<std::string> password = percentDecoded(userInfo.substr(colon + 1));
    if (!password) return "a bad percent escape in the password";
    // An empty part leaves its option unset: ":pw" sets a password alone, and ":" by itself is
    // accepted as no credentials. "user:" is refused below.
    if (!user->empty()) options.username = *user;
    if (!password->empty()) options.password = *password;
    if (user->empty() && password->empty()) return {};
    if (password->empty()) return "a user name without a password";
    return {};
}

// host[:port], an IPv6 address in brackets.
std::string readHostAndPort(std::string_view hostPort, TQRedisOptions& options) {
    std::string_view host = hostPort;
    std::string_view port;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos) return "an IPv6 address without its closing ']'";
        // "[::1]:6380" gives the host "::1" and leaves ":6380" as the rest, from which the port is
        // taken without its ':'.
        host = hostPort.substr(1, close - 1);
        const std::string_view rest = hostPort.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return "text after the IPv6 address";
        if (!rest.empty()) port = rest.substr(1);
        if (rest.size() == 1) return "an empty port";
    } else {
        const std::size_t colon = hostPort.rfind(':');
        if (colon != std::string_view::npos) {
            host = hostPort.substr(0, colon);
            port = hostPort.substr(colon + 1);
            if (port.empty()) return "an empty port";
        }
    }
    if (host.empty()) return "no host";
    const std::optional<std::string> decodedHost = percentDecoded(host);
    if (!decodedHost) return "a bad percent escape in the host";
    options.host = *decodedHost;
    // Here an empty port means that no ':' was given, as a bare ':' has been refused above;
    // options.port then keeps its default.
    if (!port.empty()) {
        const std::optional<long> value = number(port, 1, 65535);
        if (!value) return "port \"" + std::string(port) + "\" is not a number from 1 to 65535";
        options.port = static_cast<int>(*value);
    }
    return {};
}

std::string readDatabase(std::string_view text, TQRedisOptions& options) {
    const std::optional<long> value = number(text, 0, 2147483647);
    if (!value) return "database \"" + std::string(text) + "\" is not a number";
    options.database = static_cast<int>(*value);
    return {};
}

// The query of a unix:// URL: db=N, nothing else.
std::string readQuery(std::string_view query, TQRedisOptions& options) {
    // Each turn cuts off one piece at '&'. With "db=1&db=2" the last one counts; a trailing '&'
    // leaves nothing to read and is accepted, but an empty piece before another, as in "&db=1", is
    // refused.
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (piece.substr(0, 3) != "db=") {
            return "unknown query parameter \"" + std::string(piece.substr(0, piece.find('='))) +
                   "\"";
        }
        std::string why = readDatabase(piece.substr(3), options);
        if (!why.empty()) return why;
    }
    return {};
}

std::string readURL(std::string_view url, TQRedisOptions& options) {
    const bool tcp = url.substr(0, 8) == "redis://";
    const bool unix = url.substr(0, 7) == "unix://";
    if (url.substr(0, 9) == "rediss://") {
        return "TLS (rediss://) is not available: reach a TLS Redis through a local TLS "
               "sidecar or a Unix socket";
    }
    if (!tcp && !unix) return "not a redis:// or unix:// URL";
    const std::string_view rest = url.substr(tcp ? 8 : 7);
    const std::size_t fragment = rest.find('#');
    if (fragment != std::string_view::npos) return "a fragment";
    const std::size_t end = rest.find_first_of("/?");
    const std::string_view authority = rest.substr(0, end);
    std::string_view pathAndQuery =
        end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // A password's unescaped '/', '?' or '#' would end the authority early, and leave the
    // rest of it to be read as a host or a port; refused without repeating any of it.
    if (tcp && rest.find('@', authority.size()) != std::string_view::npos) {
        return "an unescaped '/', '?' or '#' in the user name or password";
    }
    // The last '@' ends the user information, so an unescaped '@' in a password stays in it:
    // ":a@b@h" is the password "a@b" and the host "h".
    const std::size_t at = authority.rfind('@');
    std::string_view hostPort = authority;
    if (at != std::string_view::npos) {
        std::string why = readUserInfo(authority.substr(0, at), options);
        if (!why.empty()) return why;
        hostPort = authority.substr(at + 1);
    }
    const std::size_t question = pathAndQuery.find('?');
    const std::string_view path = pathAndQuery.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : pathAndQuery.substr(question + 1);
    if (unix) {
        if (!hostPort.empty()) return "a host in a unix:// URL (write unix:///path)";
        if (path.size() < 2) return "no socket path";
        const std::optional<std::string> decoded = percentDecoded(path);
        if (!decoded) return "a bad percent escape in the socket path";
        options.unixSocket = *decoded;
        return readQuery(query, options);
    }
    std::string why = readHostAndPort(hostPort, options);
    if (!why.empty()) return why;
    if (question != std::string_view::npos) return "a query in a redis:// URL";
    // The path "/3" selects database 3; an empty path or a lone "/" keeps the default.
    if (path.size() > 1) return readDatabase(path.substr(1), options);
    return {};
}

}  // namespace

// `error` may be null, and is left untouched on success. On failure it gets the URL in its masked
// form, followed by the reason.
std::optional<TQRedisOptions> parseRedisURL(std::string_view url, std::string* error) {
    TQRedisOptions options;
    const std::string why = readURL(url, options);
    if (why.empty()) return options;
    if (error != nullptr) *error = "Redis URL \"" + masked(url) + "\": " + why;
    return std::nullopt;
}

}  // namespace tqoauth
