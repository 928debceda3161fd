/// @file
/// The OAuth 1.0 signature methods: HMAC-SHA1 (RFC 5849 section 3.4.2) and PLAINTEXT (3.4.4).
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

/// PLAINTEXT signatures. Stateless; safe to use from any thread.
struct TQOAUTH_API TQPlainTextSigner {
    /// Returns `key` unchanged and ignores `text`. An absent key gives std::nullopt.
    [[nodiscard]] static Text signatureForText(TextView text, TextView key);
};

}  // namespace tqoauth

#endif  // TQOAUTH_OAUTHSIGNER_H
