/// @file
/// The server side of OAuth 1.0: verifying signed requests (RFC 5849 section 3.2), with replay
/// protection through a nonce store that can be shared by a fleet of servers.
#ifndef TQOAUTH_TQREQUESTVERIFIER_H
#define TQOAUTH_TQREQUESTVERIFIER_H

#include <tqoauth/TQURLRequestSigner.h>
#include <tqoauth/Types.h>
#include <tqoauth/URLRequest.h>
#include <tqoauth/export.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tqoauth {

/// What a server knows of a client: the secrets it signs with, or its RSA public key in PEM
/// for the RSA methods. Absent fields are empty secrets, or no RSA key.
struct TQVerifierSecrets {
    Text consumerSecret;  ///< The consumer secret of the HMAC and PLAINTEXT methods.
    Text tokenSecret;     ///< The token's secret, when the request names a token.
    Text rsaPublicKey;    ///< The client's RSA public key in PEM, for the RSA methods.
};

/// Looks a client up. Called with the consumer key and the request's token (absent when it
/// names none); std::nullopt means an unknown consumer key or, with a token, an unknown token or
/// consumer key, which a second call without the token then tells apart. Called from every
/// thread that verifies, so it must be safe to call that way.
using TQSecretLookup =
    std::function<std::optional<TQVerifierSecrets>(std::string_view consumerKey, TextView token)>;

/// The answer of a verification: accepted, or the first check that failed. A server answers
/// BadSyntax, MissingParameter, DuplicateParameter, UnsupportedMethod and BadVersion with 400;
/// NoCredentials, UnknownConsumer, UnknownToken, StaleTimestamp, ReplayedNonce, BadSignature and
/// BadBodyHash with 401 and a WWW-Authenticate challenge (RFC 5849 section 3.2); and
/// NonceStoreUnavailable with 503, since the client's credentials may well be good
/// (httpStatusFor gives these). None says which secret was wrong.
enum class TQVerification : std::int32_t {
    Accepted,            ///< every check held
    BadSyntax,           ///< a malformed Authorization header, or parameters in several places
    MissingParameter,    ///< a required protocol parameter is missing
    DuplicateParameter,  ///< a protocol parameter appears twice
    UnknownConsumer,     ///< the lookup does not know the consumer key
    UnknownToken,        ///< the lookup does not know the token
    UnsupportedMethod,   ///< a signature method the verifier does not have
    BadVersion,          ///< oauth_version is present and not "1.0"
    StaleTimestamp,      ///< oauth_timestamp outside the window
    ReplayedNonce,       ///< the nonce was seen before for this consumer, token and timestamp
    BadSignature,
    BadBodyHash,            ///< oauth_body_hash does not match the body, or is on a form body
    NonceStoreUnavailable,  ///< the nonce store could not answer (full, or Redis unreachable)
    /// The request carries no OAuth protocol parameters at all: no Authorization header of the
    /// OAuth scheme (another scheme, such as Basic, is none), no oauth_ parameter in the query or
    /// a form body. A request with some of them but not all is MissingParameter.
    NoCredentials,
};

/// "accepted", "bad syntax", "missing parameter", "duplicate parameter", "unknown consumer",
/// "unknown token", "unsupported method", "bad version", "stale timestamp", "replayed nonce",
/// "bad signature", "bad body hash", "nonce store unavailable", "no credentials"; "" for other
/// values.
[[nodiscard]] TQOAUTH_API std::string_view verificationText(TQVerification verification);

/// The HTTP status a server answers `verdict` with: 200 for Accepted; 400 for BadSyntax,
/// MissingParameter, DuplicateParameter, UnsupportedMethod and BadVersion; 401 for NoCredentials,
/// UnknownConsumer, UnknownToken, StaleTimestamp, ReplayedNonce, BadSignature and BadBodyHash
/// (RFC 5849 section 3.2); 503 for NonceStoreUnavailable. 401 for a value outside the enum.
[[nodiscard]] TQOAUTH_API int httpStatusFor(TQVerification verdict);

/// The value of the WWW-Authenticate header a 401 carries: `OAuth realm="..."` holding the realm,
/// written as an HTTP quoted-string (RFC 7230 section 3.2.6): each `"` and `\` preceded by `\`,
/// control bytes other than tab dropped (so no CR or LF can end the header and start another),
/// other bytes as they are. An empty realm gives `OAuth realm=""`.
[[nodiscard]] TQOAUTH_API std::string wwwAuthenticateChallenge(std::string_view realm);

/// The request to verify, made of what an HTTP server hands over: the `method` as received; the
/// `scheme` its listener serves ("http" or "https", in any letter case); the `host` of the Host
/// header, with its port ("api.example.com:8443", "[::1]:8080"); the request `target` as sent,
/// either origin-form ("/photos?size=original") joined to scheme and host, or absolute-form
/// ("https://api.example.com/photos"), which then wins over `scheme` and `host` (and needs
/// neither); the header fields, a name given twice joined into one field with ", " as HTTP does
/// (RFC 7230 section 3.2.2); the body as received (absent: none).
///
/// std::nullopt when no absolute URL results, with the reason in `error` (when given): an empty
/// method or one that is no HTTP token, a scheme other than http and https, an empty host or
/// one holding characters no host has ("/", "@", spaces, control bytes), a target that neither
/// starts with "/" nor is an absolute http or https URL (such as "*"), a target that is no URL.
///
/// Behind a proxy that terminates TLS, pass the scheme and host clients sign with, from the
/// proxy's configuration; a client-sent X-Forwarded-Proto or X-Forwarded-Host is not to be
/// trusted blindly.
[[nodiscard]] TQOAUTH_API std::optional<URLRequest> receivedRequest(
    std::string_view method, std::string_view scheme, std::string_view host,
    std::string_view target, const std::vector<std::pair<std::string, std::string>>& headers,
    Data body, std::string* error = nullptr);

/// What a verification found: the verdict, the protocol parameters as far as the checks read
/// them, and a sentence for a server's log. Holds no secret: neither a secret the lookup gave
/// nor the signature expected.
struct TQVerificationResult {
    /// Accepted, or the first check that failed, as TQRequestVerifier::verify answers.
    TQVerification verdict = TQVerification::BadSyntax;
    /// oauth_consumer_key as sent (decoded), once the protocol parameters could be read without
    /// a repeated name; empty otherwise.
    std::string consumerKey;
    /// oauth_token as sent: std::nullopt when the request names none, "" for `oauth_token=""`,
    /// which is an empty token (looked up as "" and signed with the token secret given for it).
    Text token;
    /// The realm of the Authorization header; std::nullopt when the header has none.
    Text realm;
    /// oauth_timestamp as sent, when it is a number of seconds; 0 otherwise.
    std::int64_t timestamp = 0;
    /// oauth_nonce as sent; empty without one.
    std::string nonce;
    /// oauth_signature_method as sent, such as "HMAC-SHA1"; empty without one.
    std::string signatureMethod;
    /// The facts of a refusal in one sentence, such as which parameter is missing, the
    /// timestamp beside the server's time and the window, or why the nonce store could not
    /// answer; empty when accepted.
    std::string detail;
    /// The base string the verifier rebuilt (with the normalization set) and checked the
    /// signature against, to compare with the client's, whenever the checks got that far:
    /// for Accepted, BadSignature, BadBodyHash, ReplayedNonce and NonceStoreUnavailable; empty
    /// for a refusal before the signature, where none was rebuilt.
    std::string baseString;
};

/// One nonce that a verifier asks a store to remember.
struct TQNonceEntry {
    std::string_view key;          ///< a key of fixed length that no client text shapes
    std::string_view consumerKey;  ///< the client's consumer key as sent (it may be empty)
    std::int64_t timestamp = 0;    ///< oauth_timestamp as sent; the verifier's `now` without one
    std::int64_t expiresAt = 0;    ///< timestamp plus the verifier's window: stale by then anyway
    std::int64_t now = 0;          ///< the verifier's clock (seconds since 1970), read once
};

/// A store's answer for one nonce.
struct TQNonceAnswer {
    /// True when the nonce was new and is now remembered, false when it was seen before;
    /// std::nullopt when the store cannot answer.
    std::optional<bool> inserted;
    /// Why the store could not answer, as a phrase for the verifier's detail; empty otherwise.
    std::string failure;
};

/// Remembers the nonces of accepted requests until they expire: an atomic check-and-set.
class TQOAUTH_API TQNonceStore {
public:
    virtual ~TQNonceStore() = default;
    /// True when `key` was new and is now remembered until `expiresAt` (seconds since 1970);
    /// false when it was already there; std::nullopt when the store cannot answer.
    virtual std::optional<bool> insertIfNew(std::string_view key, std::int64_t expiresAt) = 0;
    /// What the verifier calls: insertIfNew for a nonce of the client `consumerKey` (as sent; an
    /// empty key is a client like any other), with the verifier's clock reading `now` (seconds
    /// since 1970), so that a store can expire entries by the verifier's clock and keep each
    /// client to a share of its room. By default insertIfNew(key, expiresAt), for stores that
    /// do neither.
    [[nodiscard]] virtual std::optional<bool> insertIfNewForConsumer(
        std::string_view key, std::int64_t expiresAt, [[maybe_unused]] std::string_view consumerKey,
        [[maybe_unused]] std::int64_t now) {
        return insertIfNew(key, expiresAt);
    }
    /// What the verifier calls for each nonce. By default insertIfNewForConsumer(entry.key,
    /// entry.expiresAt, entry.consumerKey, entry.now), with no failure text.
    [[nodiscard]] virtual TQNonceAnswer remember(const TQNonceEntry& entry) {
        return {insertIfNewForConsumer(entry.key, entry.expiresAt, entry.consumerKey, entry.now),
                {}};
    }
};

/// The store for one process: in memory, sharded so that threads rarely wait on each other.
/// Holds at most `maxEntries` live entries in all (0: none), and at most a tenth of them (at
/// least one) for one consumer key; a nonce past either bound is answered std::nullopt, so that
/// verification refuses with NonceStoreUnavailable rather than forget a nonce that could be
/// replayed. An entry lives while the `now` of insertIfNewForConsumer is at most its
/// `expiresAt` (insertIfNew reads the system clock, and counts against no consumer's share);
/// the expired are dropped as new nonces come, in O(log n) each. Shards and buckets come from a
/// hash keyed at random for each store, so that no client can aim its nonces at one of them.
[[nodiscard]] TQOAUTH_API std::shared_ptr<TQNonceStore> makeMemoryNonceStore(
    std::size_t maxEntries = 1000000);

/// The same with `entriesPerConsumer` as the share of one consumer key: 0 refuses every nonce
/// of insertIfNewForConsumer, and a share of `maxEntries` or more bounds only the total.
[[nodiscard]] TQOAUTH_API std::shared_ptr<TQNonceStore> makeMemoryNonceStore(
    std::size_t maxEntries, std::size_t entriesPerConsumer);

/// How to reach a Redis that remembers nonces for a fleet of servers, and how hard to try.
/// Secrets here never appear in any message. hiredis, which the store speaks through, has no
/// TLS in the versions this library builds with: reach a TLS-only Redis through a Unix socket
/// or a local TLS sidecar (the README says how).
struct TQRedisOptions {
    std::string host = "127.0.0.1";  ///< a name, an IPv4 or an IPv6 address (without brackets)
    int port = 6379;                 ///< the TCP port; 6379 unless set
    std::string unixSocket;  ///< the path of a Unix socket, used instead of host and port when set
    Text username;           ///< the ACL user of `AUTH user password`; absent: the default user
    Text password;           ///< the password of AUTH; absent: no AUTH
    int database = 0;        ///< the database SELECTed on each connection; 0 needs no SELECT
    /// How long connecting (and discovery through Sentinel) may take, 500 ms unless set.
    std::chrono::milliseconds connectTimeout{500};
    /// How long one nonce may wait in all, for a free connection and for Redis's reply, 500 ms
    /// unless set; past it the nonce has no answer (NonceStoreUnavailable, "timed out").
    std::chrono::milliseconds commandTimeout{500};
    /// The pool's size: at most this many connections, 8 unless set, and 0 counts as 1. The
    /// first four go one to a busy thread; past four busy threads, threads share them, and the
    /// nonces of threads that send at once go out together, pipelined, which Redis answers at a
    /// fraction of the cost of one connection each.
    std::size_t connections = 8;
    /// Redis Sentinel addresses (host, port); when not empty, the primary of `sentinelMaster`
    /// is asked of them instead of using host and port, and asked again after a connection
    /// error or a READONLY reply.
    std::vector<std::pair<std::string, int>> sentinels;
    std::string sentinelMaster;  ///< the master name the sentinels know the primary by
    /// When above 0, a nonce counts as remembered only once this many replicas acknowledged it
    /// (`WAIT`, within the command timeout); fewer is no answer, with the count in the cause.
    int replicasToAcknowledge = 0;
    std::string keyPrefix = "tqoauth:nonce:";  ///< prepended to each key, and to `started`
};

/// Reads a Redis URL: `redis://[user[:password]@]host[:port][/db]` (user and password
/// percent-decoded, an IPv6 host in brackets as in `redis://[::1]:6380/2`, port 6379 and
/// database 0 when left out) or `unix://[user[:password]@]/path/to/socket[?db=N]`. A user
/// without a password, an empty host, a port outside 1-65535, a database that is not a number,
/// an unknown query parameter, a bad percent escape and every other scheme (`rediss://`
/// included: no TLS) are std::nullopt, with the reason in `error` when given; the URL in that
/// reason has its password replaced by `***`. The other options keep their defaults.
[[nodiscard]] TQOAUTH_API std::optional<TQRedisOptions> parseRedisURL(std::string_view url,
                                                                      std::string* error = nullptr);

/// The store for several servers: Redis as `options` say, through a pool of connections. Each
/// nonce is a key `keyPrefix` + a SHA-256 of what it stands for (so no client text forms a
/// command or a colliding key), set with `SET key value NX EXAT t` (a value no other SET
/// repeats), where t is the nonce's own expiry plus 60 seconds for the skew of the fleet's
/// clocks, by Redis's clock (a relative `EX` from the verifier's clock on Redis before 6.2, or
/// when the expiry has passed by this machine's clock, as with a verifier's own clock). A nonce
/// without an answer names its cause ("authentication failed", "timed out", "connection refused",
/// "READONLY", "MOVED ...: Redis Cluster is not supported", "out of memory (OOM)", ...) in the
/// verifier's detail. After a timeout the store deletes the key it may have set (best effort, once
/// Redis answers again), so that a client retrying the same request unchanged is not told "replayed
/// nonce". A key `keyPrefix` + `started`, without expiry, tells it that Redis lost its data (a
/// restart without persistence, a flush): the moment it is found gone, requests signed before it
/// get no answer for one window, since they could have been accepted already. Reconnects back off
/// exponentially (with jitter, at most half the command timeout apart). A child process forked
/// after use opens connections of its own. nullptr when the library was built without Redis
/// support (hiredis not found).
[[nodiscard]] TQOAUTH_API std::shared_ptr<TQNonceStore> makeRedisNonceStore(TQRedisOptions options);

/// makeRedisNonceStore with `host`, `port` and `keyPrefix`, and the other options' defaults.
[[nodiscard]] TQOAUTH_API std::shared_ptr<TQNonceStore> makeRedisNonceStore(
    std::string host, int port, std::string keyPrefix = "tqoauth:nonce:");

/// Checks a store at start-up. For the Redis store: that the server answers with the
/// credentials given, is a primary (ROLE) and not Redis Cluster; false otherwise, with the cause
/// in `error`. It also warns, returning true with the warnings in `error` (sentences separated
/// by "; "), when the `maxmemory-policy` is neither `noeviction` nor a `volatile-*` policy
/// (a full Redis evicts nonces, and their replays pass) and when the server persists nothing
/// (neither AOF nor RDB save points: a restart forgets every nonce). For any other store:
/// true. `error`, when given, is cleared first, so empty means nothing to say.
[[nodiscard]] TQOAUTH_API bool pingNonceStore(TQNonceStore& store, std::string* error = nullptr);

/// Checks incoming requests: finds the protocol parameters (in the Authorization header, the
/// query or a form body, RFC 5849 section 3.5), looks the client up, and checks in this order:
/// header syntax; that there are protocol parameters at all; duplicate, then missing parameters;
/// version; signature method; consumer, then token; timestamp window; that the URL is absolute;
/// signature (compared in constant time); body hash; nonce, last, so that forged or stale
/// requests never fill the store. verify and verifyRequest may run on many threads at once.
class TQOAUTH_API TQRequestVerifier {
public:
    /// Verifies with `lookup` and `nonces` (by default an in-memory store); RFC 5849
    /// normalization; a window of 300 seconds; the system clock.
    explicit TQRequestVerifier(TQSecretLookup lookup,
                               std::shared_ptr<TQNonceStore> nonces = makeMemoryNonceStore());

    /// RFC 5849 by default; TQParameterNormalizationLegacy for clients of this library that
    /// sign with its default normalization.
    void setParameterNormalization(TQParameterNormalization normalization) {
        _normalization = normalization;
    }
    /// How far oauth_timestamp may be from now, in seconds, either way; 300 unless set.
    void setTimestampWindow(std::int64_t seconds) { _window = seconds; }
    /// The clock, as seconds since 1970; the system clock unless set (tests pass their own).
    void setClock(std::function<std::int64_t()> now) { _clock = std::move(now); }

    /// Verifies `request` as the client addressed it: method, absolute URL, header fields and
    /// body. Accepted, or the first check that failed; a request whose URL is absent or not
    /// absolute (no scheme or no host, see receivedRequest) is BadSyntax.
    [[nodiscard]] TQVerification verify(const URLRequest& request) const;

    /// The same verification, with who was authenticated (or what the refused request named)
    /// and why a request was refused. verifyRequest(r).verdict is verify(r).
    [[nodiscard]] TQVerificationResult verifyRequest(const URLRequest& request) const;

private:
    TQSecretLookup _lookup;
    std::shared_ptr<TQNonceStore> _nonces;
    TQParameterNormalization _normalization = TQParameterNormalizationRFC5849;
    std::int64_t _window = 300;
    std::function<std::int64_t()> _clock;
};

}  // namespace tqoauth

#endif  // TQOAUTH_TQREQUESTVERIFIER_H
