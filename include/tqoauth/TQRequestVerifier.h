/// @file
/// The server side of OAuth 1.0: verifying signed requests (RFC 5849 section 3.2), with replay
/// protection through a nonce store that can be shared by a fleet of servers.
#ifndef TQOAUTH_TQREQUESTVERIFIER_H
#define TQOAUTH_TQREQUESTVERIFIER_H

#include <tqoauth/TQURLRequestSigner.h>
#include <tqoauth/Types.h>
#include <tqoauth/URLRequest.h>
#include <tqoauth/export.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
/// BadSyntax, MissingParameter, DuplicateParameter, UnsupportedMethod and BadVersion with 400,
/// the others with 401 (RFC 5849 section 3.2); none says which secret was wrong.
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
};

/// "accepted", "bad syntax", "missing parameter", "duplicate parameter", "unknown consumer",
/// "unknown token", "unsupported method", "bad version", "stale timestamp", "replayed nonce",
/// "bad signature", "bad body hash", "nonce store unavailable"; "" for other values.
[[nodiscard]] TQOAUTH_API std::string_view verificationText(TQVerification verification);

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

/// The store for several servers: Redis at `host`:`port`, each nonce a key `keyPrefix` + a
/// SHA-256 of what it stands for (so no client text forms a command or a colliding key), set
/// with SET NX EX. A connection error answers std::nullopt (verification refuses with
/// NonceStoreUnavailable) and the next call connects again. nullptr when the library was built
/// without Redis support (hiredis not found).
[[nodiscard]] TQOAUTH_API std::shared_ptr<TQNonceStore> makeRedisNonceStore(
    std::string host, int port, std::string keyPrefix = "tqoauth:nonce:");

/// Checks incoming requests: finds the protocol parameters (in the Authorization header, the
/// query or a form body, RFC 5849 section 3.5), looks the client up, and checks in this order:
/// header syntax; missing or duplicate parameters; version; signature method; consumer, then
/// token; timestamp window; signature (compared in constant time); body hash; nonce, last, so
/// that forged or stale requests never fill the store. verify may run on many threads at once.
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
    /// body. Accepted, or the first check that failed.
    [[nodiscard]] TQVerification verify(const URLRequest& request) const;

private:
    TQSecretLookup _lookup;
    std::shared_ptr<TQNonceStore> _nonces;
    TQParameterNormalization _normalization = TQParameterNormalizationRFC5849;
    std::int64_t _window = 300;
    std::function<std::int64_t()> _clock;
};

}  // namespace tqoauth

#endif  // TQOAUTH_TQREQUESTVERIFIER_H
