/*
 * Manages a credential's secrets: joins them into a signing key, keeps the RSA key's PEM text
 * together with its parsed form, and overwrites the PEM before it is replaced or destroyed.
 * Setting a key returns no verdict; the parse result is stored, and rsaPrivateKeyError() and
 * rsaPrivateKeyWarning() read it later.
 */
#include <tqoauth/TQCredential.h>

#include <openssl/crypto.h>

#include "primitives/RSAKey.h"

namespace tqoauth {

// RFC 5849 section 3.4.2 would percent-encode both secrets; they are joined unchanged here,
// which is what servers that compare the secrets as issued expect.
Text TQCredential::signingKey() const {
    if (!_consumerSecret) return std::nullopt;
    std::string key;
    // Reserving the full length keeps the appends from reallocating, which would leave a copy of
    // the secret in freed memory.
    key.reserve(_consumerSecret->size() + 1 + (_oauthTokenSecret ? _oauthTokenSecret->size() : 0));
    key += *_consumerSecret;
    key += '&';
    if (_oauthTokenSecret) key += *_oauthTokenSecret;
    return key;
}

void TQCredential::wipeRSAPrivateKey() noexcept {
    if (_rsaPrivateKey && !_rsaPrivateKey->empty()) {
        OPENSSL_cleanse(_rsaPrivateKey->data(), _rsaPrivateKey->size());
    }
}

void TQCredential::setRSAPrivateKey(Text pem) {
    // Parsed before anything changes, so that an exception here leaves the old key in place.
    std::shared_ptr<const detail::RSAKey> parsed = pem ? detail::parseRSAPrivateKey(*pem) : nullptr;
    wipeRSAPrivateKey();
    _rsaPrivateKey = std::move(pem);
    _parsedRSAKey = std::move(parsed);
}

Text TQCredential::rsaPrivateKeyError() const {
    if (!_parsedRSAKey) return std::string("no RSA private key is set");
    if (!_parsedRSAKey->key) return _parsedRSAKey->error;
    return std::nullopt;
}

Text TQCredential::rsaPrivateKeyWarning() const {
    // A key that failed to parse gives no warning; rsaPrivateKeyError() covers it.
    if (!_parsedRSAKey || !_parsedRSAKey->key ||
        _parsedRSAKey->bits >= detail::kRecommendedRSABits) {
        return std::nullopt;
    }
    return "the RSA private key has only " + std::to_string(_parsedRSAKey->bits) +
           " bits; it signs, but 2048 or more are recommended";
}

TQCredential& TQCredential::operator=(const TQCredential& other) {
    if (this != &other) {
        // Copying first means that a failed allocation leaves this credential unchanged; the move
        // then wipes the old PEM.
        TQCredential copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TQCredential& TQCredential::operator=(TQCredential&& other) noexcept {
    if (this != &other) {
        // Must come before the assignments: a string gives up its old buffer without clearing it.
        wipeRSAPrivateKey();
        _consumerKey = std::move(other._consumerKey);
        _consumerSecret = std::move(other._consumerSecret);
        _oauthToken = std::move(other._oauthToken);
        _oauthTokenSecret = std::move(other._oauthTokenSecret);
        _rsaPrivateKey = std::move(other._rsaPrivateKey);
        _parsedRSAKey = std::move(other._parsedRSAKey);
    }
    return *this;
}

TQCredential::~TQCredential() { wipeRSAPrivateKey(); }

}  // namespace tqoauth
