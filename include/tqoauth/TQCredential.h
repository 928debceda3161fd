/// @file
/// The identifiers and secrets of an OAuth 1.0 client, and the signing key derived from them.
#ifndef TQOAUTH_TQCREDENTIAL_H
#define TQOAUTH_TQCREDENTIAL_H

#include <tqoauth/Types.h>
#include <tqoauth/export.h>

namespace tqoauth {

/// Consumer key and secret (the client application) and token and token secret (the user who
/// authorised it). Every field starts absent and is stored as a private copy; setting
/// std::nullopt clears it. No field is validated.
///
/// A TQURLRequestSigner shares the credential it was created with and reads the fields anew
/// on every call, so a field changed later is used by later signatures.
class TQOAUTH_API TQCredential {
public:
    /// Sent as "oauth_consumer_key".
    [[nodiscard]] const Text& consumerKey() const { return _consumerKey; }
    /// Stores a copy of the consumer key; std::nullopt clears it.
    void setConsumerKey(Text value) { _consumerKey = std::move(value); }

    /// First half of the signing key.
    [[nodiscard]] const Text& consumerSecret() const { return _consumerSecret; }
    /// Stores a copy of the consumer secret; std::nullopt clears it.
    void setConsumerSecret(Text value) { _consumerSecret = std::move(value); }

    /// Sent as "oauth_token" when present (also when empty).
    [[nodiscard]] const Text& oauthToken() const { return _oauthToken; }
    /// Stores a copy of the token; std::nullopt clears it.
    void setOauthToken(Text value) { _oauthToken = std::move(value); }

    /// Second half of the signing key.
    [[nodiscard]] const Text& oauthTokenSecret() const { return _oauthTokenSecret; }
    /// Stores a copy of the token secret; std::nullopt clears it.
    void setOauthTokenSecret(Text value) { _oauthTokenSecret = std::move(value); }

    /// The key the signature methods sign with: the two secrets joined by "&", unchanged
    /// (neither secret is percent-encoded). With only a consumer secret the key is that
    /// secret followed by "&"; an empty consumer secret counts as present and gives "&".
    /// Returns std::nullopt when the consumer secret is absent, whatever the token secret.
    [[nodiscard]] Text signingKey() const;

private:
    Text _consumerKey;
    Text _consumerSecret;
    Text _oauthToken;
    Text _oauthTokenSecret;
};

}  // namespace tqoauth

#endif  // TQOAUTH_TQCREDENTIAL_H
