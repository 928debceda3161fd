// Reading the "Authorization: OAuth ..." header of an incoming request (RFC 5849 section 3.5.1).
#ifndef TQOAUTH_SRC_VERIFY_AUTHORIZATIONHEADER_H
#define TQOAUTH_SRC_VERIFY_AUTHORIZATIONHEADER_H

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tqoauth::detail {

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// What the header says.
struct OAuthHeader {
    bool isOAuth = false;    // the scheme is "OAuth" (any letter case)
    NamedValues parameters;  // decoded, in order, realm left out
};

// Parses a header value: the "OAuth" scheme in any letter case, then name="value" pairs
// separated by commas and optional spaces and tabs, each value percent-decoded once. Another
// scheme gives isOAuth false and no parameters. std::nullopt for an OAuth header that breaks
// the syntax: an unterminated quote, a missing comma or "=", a name that is no token, a bad
// escape, a control byte or a byte outside ASCII.
[[nodiscard]] std::optional<OAuthHeader> parseAuthorizationHeader(std::string_view value);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_AUTHORIZATIONHEADER_H
