/// @file
/// oauth_body_hash of a body read from a stream, for bodies too large to hold in memory.
#ifndef TQOAUTH_TQBODYHASH_H
#define TQOAUTH_TQBODYHASH_H

#include <tqoauth/Types.h>
#include <tqoauth/export.h>

#include <cstdint>
#include <istream>

namespace tqoauth {

/// The oauth_body_hash value of the bytes `body` yields up to its end, as
/// TQURLRequestSigner::setBodyHash computes it for `signatureMethod`: the Base64 of their SHA-1
/// (HMAC-SHA1, RSA-SHA1), SHA-256 or SHA-512. std::nullopt for a method that takes no body hash
/// (PLAINTEXT, values without a name), a stream that fails before its end, or a failure of
/// OpenSSL. Pass the value to setProtocolParameter("oauth_body_hash", ...) with setBodyHash
/// off, and send the body from the same place.
[[nodiscard]] TQOAUTH_API Text bodyHashOfStream(std::int32_t signatureMethod, std::istream& body);

}  // namespace tqoauth

#endif  // TQOAUTH_TQBODYHASH_H
