/*
 * Runs the OAuth 1.0 token flow and sends signed requests over HTTP. The get, post and token
 * methods build a URLRequest and hand it to send(), which signs it and then fetches it. Session
 * and signer are built on one credential, so a token stored by one step signs the next request.
 * The flow runs in order: fetchRequestToken(), authorizationURL() for the user,
 * parseAuthorizationResponse() on the callback, then fetchAccessToken() with the verifier. A
 * failing step returns std::nullopt and puts its reason in the caller's optional error string.
 */
#include <tqoauth/TQOAuthSession.h>
#include <tqoauth/TQURLEncode.h>

#include "primitives/Ascii.h"
#include "primitives/Printable.h"
#include "session/HTTPTransfer.h"
#include "session/QueryValue.h"

namespace tqoauth {
namespace {

constexpr std::chrono::milliseconds kDefaultTimeout{30000};
constexpr std::size_t kDefaultMaxResponseSize = std::size_t{16} * 1024 * 1024;
// What a provider's refusal shows of its body: enough for its message, not a whole page.
constexpr std::size_t kBodyShownInErrors = 1024;

// A null `error` means the caller does not want the reason, and the text is dropped. Successful
// calls do not come here, so the string then keeps whatever it held before.
void setError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// "401: Timestamp given is invalid, ...", the body cut at kBodyShownInErrors and made safe to
// print.
std::string refusal(const TQHTTPResponse& response) {
    std::string text = "HTTP " + std::to_string(response.status);
    if (!response.body.empty()) {
        // The cut comes before printable(), so the limit counts bytes of the body and not printed
        // characters: a body of 1500 bytes shows its first 1024 and then "...".
        text += ": " + detail::printable(response.body.substr(0, kBodyShownInErrors));
        if (response.body.size() > kBodyShownInErrors) text += "...";
    }
    return text;
}

}  // namespace

// The first match in the order of `headers` wins; later fields of the same name are not reached. A
// field with an empty value gives "", which differs from the std::nullopt of an absent one.
Text TQHTTPResponse::header(std::string_view name) const {
    for (const auto& [fieldName, value] : headers) {
        if (detail::equalsIgnoringAsciiCase(fieldName, name)) return value;
    }
    return std::nullopt;
}

// Lives on the heap, so that references from credential() and signer() still hold after the
// session itself has been moved.
struct TQOAuthSession::State {
    // `credential` must stay declared before `signer`: members are initialized in declaration
    // order, and the signer is built from the member because `shared` has already been moved from.
    explicit State(std::shared_ptr<TQCredential> shared)
        : credential(std::move(shared)), signer(credential) {
        signer.setParameterNormalization(TQParameterNormalizationRFC5849);
        signer.setNonceForm(TQNonceFormAlphanumeric);
    }

    std::shared_ptr<TQCredential> credential;
    TQURLRequestSigner signer;
    detail::TransferSettings settings;
    std::size_t maxResponseSize = kDefaultMaxResponseSize;
};

TQOAuthSession::TQOAuthSession(std::string consumerKey, Text consumerSecret) {
    auto credential = std::make_shared<TQCredential>();
    credential->setConsumerKey(std::move(consumerKey));
    credential->setConsumerSecret(std::move(consumerSecret));
    _state = std::make_unique<State>(std::move(credential));
    _state->settings.timeout = kDefaultTimeout;
    _state->settings.userAgent = "tqoauth/" TQOAUTH_VERSION;
}

// Defaulted here, where State is a complete type, as destroying it requires. A moved-from session
// has no State, so it may only be destroyed or assigned to.
TQOAuthSession::~TQOAuthSession() = default;
TQOAuthSession::TQOAuthSession(TQOAuthSession&&) noexcept = default;
TQOAuthSession& TQOAuthSession::operator=(TQOAuthSession&&) noexcept = default;

TQCredential& TQOAuthSession::credential() { return *_state->credential; }
TQURLRequestSigner& TQOAuthSession::signer() { return _state->signer; }

void TQOAuthSession::setCAFile(std::string path) { _state->settings.caFile = std::move(path); }
void TQOAuthSession::setInsecure(bool insecure) { _state->settings.insecure = insecure; }
void TQOAuthSession::setTimeout(std::chrono::milliseconds timeout) {
    // Zero and negative durations store no timeout at all: 0 ms becomes std::nullopt, while 1 ms
    // is kept.
    _state->settings.timeout =
        timeout > std::chrono::milliseconds::zero() ? std::optional(timeout) : std::nullopt;
}
void TQOAuthSession::setUserAgent(std::string userAgent) {
    _state->settings.userAgent = std::move(userAgent);
}
void TQOAuthSession::setMaxResponseSize(std::size_t bytes) { _state->maxResponseSize = bytes; }

// A response of any status counts as sent, a 404 as much as a 200; a caller that needs success
// must look at the status, as fetchToken() does.
std::optional<TQHTTPResponse> TQOAuthSession::send(const URLRequest& request, std::string* error) {
    const TQSigningResult signed_ =
        _state->signer.signingResultForRequest(request, std::nullopt, std::nullopt, std::nullopt);
    if (!signed_.request) {
        setError(error, "cannot sign the request: " + signed_.error.value_or("no reason given"));
        return std::nullopt;
    }
    detail::FetchedResponse fetched =
        detail::fetch(*signed_.request, _state->settings, _state->maxResponseSize);
    // An oversized body is a failure even when a response came with it, so that no caller takes a
    // partial body for the whole answer.
    if (!fetched.response || fetched.bodyTooLarge) {
        setError(error, std::move(fetched.error));
        return std::nullopt;
    }
    return std::move(fetched.response);
}

std::optional<TQHTTPResponse> TQOAuthSession::get(std::string_view url, std::string* error) {
    std::optional<URL> parsed = URL::parse(url);
    if (!parsed) {
        setError(error, "not a URL: " + detail::printable(url));
        return std::nullopt;
    }
    return send(URLRequest(std::move(parsed)), error);
}

// The form must be encoded by the caller already, as nothing here escapes it.
std::optional<TQHTTPResponse> TQOAuthSession::post(std::string_view url, std::string_view form,
                                                   std::string* error) {
    return post(url, form, "application/x-www-form-urlencoded", error);
}

std::optional<TQHTTPResponse> TQOAuthSession::post(std::string_view url, std::string_view body,
                                                   std::string_view contentType,
                                                   std::string* error) {
    std::optional<URL> parsed = URL::parse(url);
    if (!parsed) {
        setError(error, "not a URL: " + detail::printable(url));
        return std::nullopt;
    }
    URLRequest request(std::move(parsed));
    request.setMethod("POST");
    request.setHeaderField("Content-Type", std::string(contentType));
    request.setBody(std::string(body));
    return send(request, error);
}

// Both token steps run through here, and `step` serves only to name the step in messages. The
// credential is written last, after the answer has been parsed, so a failed request, a refusal or
// an unreadable answer leaves the token it held.
std::optional<TQTokenResponse> TQOAuthSession::fetchToken(std::string_view url, const char* step,
                                                          std::string* error) {
    std::optional<URL> parsed = URL::parse(url);
    if (!parsed) {
        setError(error,
                 std::string("the ") + step + " URL is not a URL: " + detail::printable(url));
        return std::nullopt;
    }
    URLRequest request(std::move(parsed));
    request.setMethod("POST");
    // An empty form, so that the parameters can also go in the body.
    request.setHeaderField("Content-Type", "application/x-www-form-urlencoded");
    request.setBody(std::string());
    // Collected apart from `error`, so that the step's name can go in front and a null `error`
    // loses nothing on the way.
    std::string why;
    const std::optional<TQHTTPResponse> response = send(request, &why);
    if (!response) {
        setError(error, std::string("the ") + step + " endpoint: " + why);
        return std::nullopt;
    }
    // Only 200 to 299 pass: a 302 that arrives here is reported as a refusal, and its body is not
    // parsed for a token.
    if (response->status < 200 || response->status >= 300) {
        setError(error, std::string("the ") + step + " endpoint refused: " + refusal(*response));
        return std::nullopt;
    }
    std::optional<TQTokenResponse> tokens = parseTokenResponse(response->body, &why);
    if (!tokens) {
        setError(error,
                 std::string("the ") + step + " endpoint's answer is no token response: " + why);
        return std::nullopt;
    }
    // Token and secret are replaced together, since a request signed with one token and another's
    // secret would be refused.
    _state->credential->setOauthToken(tokens->token);
    _state->credential->setOauthTokenSecret(tokens->tokenSecret);
    return tokens;
}

std::optional<TQTokenResponse> TQOAuthSession::fetchRequestToken(std::string_view url,
                                                                 std::string_view callback,
                                                                 std::string* error) {
    // A new flow: no token of an earlier one signs its first request.
    _state->credential->setOauthToken(std::nullopt);
    // The old token is gone from here on, even if the request below fails; the session then holds
    // no token.
    _state->credential->setOauthTokenSecret(std::nullopt);
    _state->signer.setVerifier(std::nullopt);
    _state->signer.setCallback(std::string(callback));
    std::optional<TQTokenResponse> tokens = fetchToken(url, "request-token", error);
    // Cleared on success and failure alike, since the callback belongs to this one request and
    // would otherwise go into the later ones.
    _state->signer.setCallback(std::nullopt);
    return tokens;
}

// Without a token the given URL comes back unchanged. Otherwise the parameter goes in front of any
// fragment: "/a?x=1#top" with token "t" gives "/a?x=1&oauth_token=t#top".
std::string TQOAuthSession::authorizationURL(std::string_view authorizeURL) const {
    const Text& token = _state->credential->oauthToken();
    if (!token) return std::string(authorizeURL);
    const std::size_t hash = authorizeURL.find('#');
    const std::string_view beforeFragment = authorizeURL.substr(0, hash);
    const std::string_view fragment =
        hash == std::string_view::npos ? std::string_view() : authorizeURL.substr(hash);
    std::string url(beforeFragment);
    // "/a" gets "?", "/a?x=1" gets "&", and "/a?" or "/a?x=1&" get nothing more. back() is reached
    // only after a "?" was found, so the text is not empty there.
    if (beforeFragment.find('?') == std::string_view::npos) {
        url += '?';
    } else if (url.back() != '?' && url.back() != '&') {
        url += '&';
    }
    url += "oauth_token=" + *urlEncodedString(*token);
    url += fragment;
    return url;
}

std::optional<std::string> TQOAuthSession::parseAuthorizationResponse(std::string_view callbackURL,
                                                                      std::string* error) {
    const std::optional<URL> url = URL::parse(callbackURL);
    const Text query = url ? url->query() : std::nullopt;
    if (!query) {
        setError(error, "the callback URL carries no query, so no oauth_verifier");
        return std::nullopt;
    }
    // Looked for first, so that a refusal is reported as one and not as a missing verifier.
    // Presence decides: an empty "denied=" counts too.
    if (const Text denied = detail::queryValue(*query, "denied")) {
        setError(error, "the user refused access (denied=" + detail::printable(*denied) + ")");
        return std::nullopt;
    }
    const Text token = detail::queryValue(*query, "oauth_token");
    // A callback without an oauth_token passes this check. When the session holds no token, any
    // token in the callback differs from it and is rejected.
    if (token && token != _state->credential->oauthToken()) {
        setError(error, "the callback is for another oauth_token than this session's (" +
                            detail::printable(*token) + ")");
        return std::nullopt;
    }
    Text verifier = detail::queryValue(*query, "oauth_verifier");
    // "oauth_verifier" without "=" decodes to "", so emptiness is tested as well as absence.
    if (!verifier || verifier->empty()) {
        setError(error, "the callback carries no oauth_verifier");
        return std::nullopt;
    }
    return verifier;
}

// Relies on the credential still holding the request token and its secret, which sign this
// request. Success replaces them with the access token's pair; failure leaves them in place.
std::optional<TQTokenResponse> TQOAuthSession::fetchAccessToken(std::string_view url,
                                                                std::string_view verifier,
                                                                std::string* error) {
    _state->signer.setVerifier(std::string(verifier));
    std::optional<TQTokenResponse> tokens = fetchToken(url, "access-token", error);
    // The verifier is for this exchange alone; left set, it would go along with later requests.
    _state->signer.setVerifier(std::nullopt);
    return tokens;
}

}  // namespace tqoauth
