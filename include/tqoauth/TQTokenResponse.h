/// @file
/// Reading the answer of a token endpoint: the temporary credentials of RFC 5849 section 2.1 and
/// the token credentials of section 2.3.
#ifndef TQOAUTH_TQTOKENRESPONSE_H
#define TQOAUTH_TQTOKENRESPONSE_H

#include <tqoauth/export.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tqoauth {

/// A token endpoint's answer, every name and value decoded.
struct TQTokenResponse {
    std::string token;        ///< oauth_token
    std::string tokenSecret;  ///< oauth_token_secret
    /// Whether oauth_callback_confirmed is "true", as a temporary-credential answer must say
    /// (RFC 5849 section 2.1); false when it is absent or says anything else.
    bool callbackConfirmed = false;
    /// Every other pair (such as a provider's user_id), in the order of the answer.
    std::vector<std::pair<std::string, std::string>> otherParameters;
};

/// Reads a token endpoint's response body, application/x-www-form-urlencoded as RFC 5849
/// section 2.1 requires: "oauth_token=...&oauth_token_secret=...&oauth_callback_confirmed=true".
/// Pairs are split at "&" (empty pieces are skipped) and at the first "=" (none: an empty
/// value); "+" and %XX are decoded in names and values.
/// Returns std::nullopt, with `error` (when given) set to why, for a body without oauth_token
/// or oauth_token_secret, with an escape that is not %XX, with a pair without a name, or with a
/// name that appears twice; never a half-filled response. Example:
///     std::string why;
///     auto answer = parseTokenResponse("oauth_token=ab&oauth_token_secret=cd", &why);
///     // answer->token == "ab", answer->tokenSecret == "cd"
[[nodiscard]] TQOAUTH_API std::optional<TQTokenResponse> parseTokenResponse(
    std::string_view body, std::string* error = nullptr);

}  // namespace tqoauth

#endif  // TQOAUTH_TQTOKENRESPONSE_H
