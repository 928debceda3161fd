/// @file
/// The OAuth 1.0 signature methods: HMAC-SHA1 (RFC 5849 section 3.4.2), RSA-SHA1 (3.4.3),
/// PLAINTEXT (3.4.4), and the SHA-256 and SHA-512 variants of HMAC and RSA that providers use.
#ifndef TQOAUTH_OAUTHSIGNER_H
#define TQOAUTH_OAUTHSIGNER_H

#include <tqoauth/Types.h>
#include <tqoauth/export.h>

namespace tqoauth {

/// A signature method: computes the signature of `text` under `key`. A signature method is a
/// stateless type with one static function, and OAuthSigner is that function's type; a null
/// OAuthSigner means "no signature method". Compare against &TQHMAC_SHA1Signer::signatureForText
/// or &TQPlainTextSigner::signatureForText to tell which one a signer picked.
using OAuthSigner = Text (*)(TextView text, TextView key);

/// HMAC-SHA1 signatures. Stateless; safe to use from any thread.
struct TQOAUTH_API TQHMAC_SHA1Signer {
    /// Returns the RFC 2104 HMAC-SHA1 of the bytes of `text` keyed with the bytes of `key`, in
    /// padded standard Base64 (RFC 4648): always 28 characters ending in one "=", never
    /// percent-encoded. Both are hashed as exactly the bytes they hold. An absent key is the
    /// empty key and an absent text the empty text, so there is always a signature.
    [[nodiscard]] static Text signatureForText(TextView text, TextView key);
};

/// HMAC-SHA256 signatures: as TQHMAC_SHA1Signer with SHA-256 (44 Base64 characters).
struct TQOAUTH_API TQHMAC_SHA256Signer {
    /// The HMAC-SHA256 of `text` under `key`, in Base64; absent text and key count as empty.
    [[nodiscard]] static Text signatureForText(TextView text, TextView key);
};

/// HMAC-SHA512 signatures: as TQHMAC_SHA1Signer with SHA-512 (88 Base64 characters).
struct TQOAUTH_API TQHMAC_SHA512Signer {
    /// The HMAC-SHA512 of `text` under `key`, in Base64; absent text and key count as empty.
    [[nodiscard]] static Text signatureForText(TextView text, TextView key);
};

/// RSA-SHA1 signatures (RFC 5849 section 3.4.3): RSASSA-PKCS1-v1_5 with SHA-1 over the bytes of
/// `text`, in padded standard Base64. `pemPrivateKey` is an unencrypted RSA private key in PEM
/// (PKCS#1 or PKCS#8), parsed on every call: a TQURLRequestSigner instead uses the key its
/// credential parsed once (TQCredential::setRSAPrivateKey). std::nullopt for an absent key or
/// one that cannot sign (see TQCredential::rsaPrivateKeyError for why). PKCS#1 v1.5 signatures
/// are deterministic: the same text and key always give the same signature.
struct TQOAUTH_API TQRSA_SHA1Signer {
    /// The RSA-SHA1 signature of `text` with `pemPrivateKey`, in Base64; std::nullopt for an
    /// absent key or one that cannot sign.
    [[nodiscard]] static Text signatureForText(TextView text, TextView pemPrivateKey);
};

/// RSA-SHA256 signatures: as TQRSA_SHA1Signer with SHA-256.
struct TQOAUTH_API TQRSA_SHA256Signer {
    /// The RSA-SHA256 signature of `text` with `pemPrivateKey`, in Base64; std::nullopt for an
    /// absent key or one that cannot sign.
    [[nodiscard]] static Text signatureForText(TextView text, TextView pemPrivateKey);
};

/// RSA-SHA512 signatures: as TQRSA_SHA1Signer with SHA-512.
struct TQOAUTH_API TQRSA_SHA512Signer {
    /// The RSA-SHA512 signature of `text` with `pemPrivateKey`, in Base64; std::nullopt for an
    /// absent key or one that cannot sign.
    [[nodiscard]] static Text signatureForText(TextView text, TextView pemPrivateKey);
};

/// PLAINTEXT signatures. Stateless; safe to use from any thread.
struct TQOAUTH_API TQPlainTextSigner {
    /// Returns `key` unchanged and ignores `text`. An absent key gives std::nullopt.
    [[nodiscard]] static Text signatureForText(TextView text, TextView key);
};

}  // namespace tqoauth

#endif  // TQOAUTH_OAUTHSIGNER_H
