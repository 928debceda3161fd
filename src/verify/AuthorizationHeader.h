// Reading the "Authorization: OAuth ..." header of an incoming request (RFC 5849 section 3.5.1).
#ifndef TQOAUTH_SRC_VERIFY_AUTHORIZATIONHEADER_H
#define TQOAUTH_SRC_VERIFY_AUTHORIZATIONHEADER_H

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tqoauth::detail {

// Named values as views: into the text they were read from, or into `decoded` for those that
// held escapes, so that reading a request allocates only for what needed decoding. Neither
// copied nor moved, so that the views stay valid.
struct NamedViews {
    NamedViews() = default;
    NamedViews(const NamedViews&) = delete;
    NamedViews& operator=(const NamedViews&) = delete;

    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    std::deque<std::string> decoded;  // a deque keeps its elements in place as it grows

    std::string_view keep(std::string text) { return decoded.emplace_back(std::move(text)); }
};

// Parses a header value into `parameters`: the "OAuth" scheme in any letter case, then
// name="value" pairs separated by commas and optional spaces and tabs, each value
// percent-decoded once, realm left out. The views point into `value`, which must outlive them.
// Returns whether the scheme is OAuth (another scheme leaves `parameters` empty), or
// std::nullopt for an OAuth header that breaks the syntax: an unterminated quote, a missing
// comma or "=", a name that is no token, a bad escape, a control byte or a byte outside ASCII.
[[nodiscard]] std::optional<bool> parseAuthorizationHeader(std::string_view value,
                                                           NamedViews& parameters);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_AUTHORIZATIONHEADER_H
