/// @file
/// The identifiers and secrets of an OAuth 1.0 client, and the signing key derived from them.
#ifndef TQOAUTH_TQCREDENTIAL_H
#define TQOAUTH_TQCREDENTIAL_H

#include <tqoauth/Types.h>
#include <tqoauth/export.h>

#include <memory>

namespace tqoauth {

namespace detail {
struct RSAKey;
struct CredentialAccess;
}  // namespace detail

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
    /// As above; a null pointer clears it.
    void setConsumerKey(const char* value) { setConsumerKey(textFromCString(value)); }

    /// First half of the signing key.
    [[nodiscard]] const Text& consumerSecret() const { return _consumerSecret; }
    /// Stores a copy of the consumer secret; std::nullopt clears it.
    void setConsumerSecret(Text value) { _consumerSecret = std::move(value); }
    /// As above; a null pointer clears it.
    void setConsumerSecret(const char* value) { setConsumerSecret(textFromCString(value)); }

    /// Sent as "oauth_token" when present (also when empty).
    [[nodiscard]] const Text& oauthToken() const { return _oauthToken; }
    /// Stores a copy of the token; std::nullopt clears it.
    void setOauthToken(Text value) { _oauthToken = std::move(value); }
    /// As above; a null pointer clears it.
    void setOauthToken(const char* value) { setOauthToken(textFromCString(value)); }

    /// Second half of the signing key.
    [[nodiscard]] const Text& oauthTokenSecret() const { return _oauthTokenSecret; }
    /// Stores a copy of the token secret; std::nullopt clears it.
    void setOauthTokenSecret(Text value) { _oauthTokenSecret = std::move(value); }
    /// As above; a null pointer clears it.
    void setOauthTokenSecret(const char* value) { setOauthTokenSecret(textFromCString(value)); }

    /// The key the signature methods sign with: the two secrets joined by "&", unchanged
    /// (neither secret is percent-encoded). With only a consumer secret the key is that
    /// secret followed by "&"; an empty consumer secret counts as present and gives "&".
    /// Returns std::nullopt when the consumer secret is absent, whatever the token secret.
    [[nodiscard]] Text signingKey() const;

    /// The RSA private key the RSA signature methods sign with (RSA-SHA1, RSA-SHA256,
    /// RSA-SHA512), as PEM text; absent unless set.
    [[nodiscard]] const Text& rsaPrivateKey() const { return _rsaPrivateKey; }
    /// Stores a copy of an unencrypted RSA private key in PEM, PKCS#1 ("BEGIN RSA PRIVATE KEY")
    /// or PKCS#8 ("BEGIN PRIVATE KEY"), and parses it once, here, for every later signature;
    /// std::nullopt clears it. The previous text is wiped from memory, and so is the last one
    /// when the credential is destroyed. A key that cannot sign is kept too:
    /// rsaPrivateKeyError() says why, and the RSA methods then give no signature.
    void setRSAPrivateKey(Text pem);
    /// As above; a null pointer clears it.
    void setRSAPrivateKey(const char* pem) { setRSAPrivateKey(textFromCString(pem)); }
    /// Absent when the RSA private key can sign; otherwise why not: no key, an empty text, an
    /// encrypted key (never prompted for: decrypt it first), a key of another type (EC), text
    /// that is no PEM key.
    [[nodiscard]] Text rsaPrivateKeyError() const;
    /// Absent unless the RSA private key signs but is shorter than 2048 bits, which old
    /// providers still use: then a sentence saying so, for the caller to pass on.
    [[nodiscard]] Text rsaPrivateKeyWarning() const;

    /// Every field absent.
    TQCredential() = default;
    /// A copy of every field; the parsed RSA key is shared.
    TQCredential(const TQCredential&) = default;
    /// Takes every field over.
    TQCredential(TQCredential&&) = default;
    /// Copies every field, wiping this credential's RSA key text first.
    TQCredential& operator=(const TQCredential&);
    /// Takes every field over, wiping this credential's RSA key text first.
    TQCredential& operator=(TQCredential&&) noexcept;
    /// Wipes the RSA key text from memory.
    ~TQCredential();

private:
    friend struct detail::CredentialAccess;
    void wipeRSAPrivateKey() noexcept;

    Text _consumerKey;
    Text _consumerSecret;
    Text _oauthToken;
    Text _oauthTokenSecret;
    Text _rsaPrivateKey;
    std::shared_ptr<const detail::RSAKey> _parsedRSAKey;
};

}  // namespace tqoauth

#endif  // TQOAUTH_TQCREDENTIAL_H
