/// @file
/// An OAuth 1.0a client session over libcurl: the three legs of the token flow and signed
/// requests sent, in the library `tqoauth::session` (libtqoauth-session).
#ifndef TQOAUTH_TQOAUTHSESSION_H
#define TQOAUTH_TQOAUTHSESSION_H

#include <tqoauth/TQCredential.h>
#include <tqoauth/TQTokenResponse.h>
#include <tqoauth/TQURLRequestSigner.h>
#include <tqoauth/Types.h>
#include <tqoauth/URLRequest.h>
#include <tqoauth/export.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tqoauth {

/// What a server answered.
struct TQHTTPResponse {
    long status = 0;  ///< the HTTP status, such as 200
    /// The header fields of the final answer, in order, names as sent (a 100 Continue's left out).
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  ///< the body, decoded of any transfer coding

    /// The first header field of that name, compared without regard to ASCII case; absent when
    /// there is none. For a redirect, `header("Location")` says where it points.
    [[nodiscard]] TQOAUTH_API Text header(std::string_view name) const;
};

/// A client of one OAuth 1.0a provider, as requests-oauthlib's OAuth1Session is: it holds a
/// credential and a signer set up as providers expect (the RFC 5849 normalization and
/// 24-character alphanumeric nonces, as the tqoauth command uses; the library's own defaults
/// for a bare TQURLRequestSigner keep the normalization and nonces of its first versions),
/// runs the token flow, and signs and sends requests:
///
///     tqoauth::TQOAuthSession session("key", "secret");
///     std::string error;
///     if (!session.fetchRequestToken("https://api.example/oauth/request_token", "oob", &error))
///         return fail(error);
///     std::cout << "Open " << session.authorizationURL("https://api.example/oauth/authorize");
///     if (!session.fetchAccessToken("https://api.example/oauth/access_token", pin, &error))
///         return fail(error);
///     auto photos = session.get("https://api.example/photos?size=original", &error);
///
/// Every request goes over http or https as signed: TLS certificates are checked (the system's
/// CAs, or setCAFile), no redirect is followed (a new target needs a signature of its own: the
/// answer is returned with its Location), an answer's body is read up to setMaxResponseSize,
/// and each request waits at most setTimeout. A session is used by one thread at a time.
class TQOAUTH_API TQOAuthSession {
public:
    /// A session for the consumer `consumerKey`; an absent secret signs as an empty one.
    TQOAuthSession(std::string consumerKey, Text consumerSecret);
    /// Ends the session.
    ~TQOAuthSession();
    /// Moves the session: `other` is left without a state and may only be destroyed or assigned.
    TQOAuthSession(TQOAuthSession&& other) noexcept;
    /// Moves `other`'s state here, ending this session's.
    TQOAuthSession& operator=(TQOAuthSession&& other) noexcept;
    TQOAuthSession(const TQOAuthSession&) = delete;             ///< one session, one state
    TQOAuthSession& operator=(const TQOAuthSession&) = delete;  ///< one session, one state

    /// The credential every request is signed with; the token steps fill in its token and
    /// secret, and setting them directly resumes a session whose tokens were saved.
    [[nodiscard]] TQCredential& credential();
    /// The signer: its signature method, placement, realm and the rest can be changed.
    [[nodiscard]] TQURLRequestSigner& signer();

    /// Trusts the certificates in the PEM file at `path` instead of the system's; "" (the
    /// default) goes back to the system's, or to CURL_CA_BUNDLE or SSL_CERT_FILE when set.
    void setCAFile(std::string path);
    /// Whether the server's certificate and name go unchecked. Off by default; turned on, any
    /// party on the way can read and change every request and answer: for a test server only.
    void setInsecure(bool insecure);
    /// How long one request may take in all, connecting included; 30 s unless set, and 0 or
    /// less waits without limit.
    void setTimeout(std::chrono::milliseconds timeout);
    /// The User-Agent sent; "tqoauth/VERSION" unless set, "" sends none.
    void setUserAgent(std::string userAgent);
    /// The largest body read of an answer, 16 MiB unless set: a larger one fails the request.
    void setMaxResponseSize(std::size_t bytes);

    /// Step 1 (RFC 5849 section 2.1): POSTs to the request-token endpoint `url` with
    /// oauth_callback `callback` ("oob" when the user is to copy a PIN), and keeps the temporary
    /// credentials in the credential. std::nullopt, with the reason in `error` when given, when
    /// the request cannot be sent, the provider answers other than 2xx (its status and body are
    /// in the reason) or the answer is no token response.
    std::optional<TQTokenResponse> fetchRequestToken(std::string_view url,
                                                     std::string_view callback = "oob",
                                                     std::string* error = nullptr);
    /// Step 2: the page to send the user to, `authorizeURL` with oauth_token the temporary
    /// token, percent-encoded, added to its query (kept, as is a fragment). Without a token yet,
    /// `authorizeURL` unchanged.
    [[nodiscard]] std::string authorizationURL(std::string_view authorizeURL) const;
    /// Reads the verifier from the URL the provider sent the user back to. std::nullopt, with the
    /// reason in `error` when given, when the user refused (a `denied` parameter), when the
    /// callback names another oauth_token than the session's temporary token, or when it
    /// carries no oauth_verifier.
    std::optional<std::string> parseAuthorizationResponse(std::string_view callbackURL,
                                                          std::string* error = nullptr);
    /// Step 3 (RFC 5849 section 2.3): POSTs to the access-token endpoint `url` with
    /// oauth_verifier `verifier`, and keeps the token credentials in the credential. Fails as
    /// fetchRequestToken does.
    std::optional<TQTokenResponse> fetchAccessToken(std::string_view url, std::string_view verifier,
                                                    std::string* error = nullptr);

    /// Signs `request` and sends it. Any answer is returned, 4xx and 5xx included;
    /// std::nullopt, with the reason in `error` when given, when it cannot be signed or sent
    /// (not an absolute http or https URL, a line break in a header field), when no answer came
    /// (libcurl's reason: not resolved, refused, timed out, a certificate not trusted) or when
    /// its body is larger than the bound.
    std::optional<TQHTTPResponse> send(const URLRequest& request, std::string* error = nullptr);
    /// A signed GET of `url`; std::nullopt for a URL that does not parse, else as send.
    std::optional<TQHTTPResponse> get(std::string_view url, std::string* error = nullptr);
    /// A signed POST of the form `form` (application/x-www-form-urlencoded, its pairs signed).
    std::optional<TQHTTPResponse> post(std::string_view url, std::string_view form,
                                       std::string* error = nullptr);
    /// A signed POST of `body` as `contentType` (a body that is no form is not signed itself;
    /// setBodyHash on the signer signs its hash).
    std::optional<TQHTTPResponse> post(std::string_view url, std::string_view body,
                                       std::string_view contentType, std::string* error = nullptr);

private:
    struct State;
    TQOAUTH_HIDDEN std::optional<TQTokenResponse> fetchToken(std::string_view url, const char* step,
                                                             std::string* error);
    std::unique_ptr<State> _state;
};

}  // namespace tqoauth

#endif  // TQOAUTH_TQOAUTHSESSION_H
