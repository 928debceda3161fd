// The signature base string (RFC 5849 section 3.4.1): method, base URL and parameters.
#ifndef TQOAUTH_SRC_NORMALIZE_BASESTRING_H
#define TQOAUTH_SRC_NORMALIZE_BASESTRING_H

#include <tqoauth/URLRequest.h>

#include <string>
#include <string_view>

#include "normalize/BodyPieces.h"
#include "normalize/DecodedParameters.h"
#include "normalize/Parameters.h"
#include "primitives/HMAC.h"
#include "primitives/RSAKey.h"

namespace tqoauth::detail {

// The URL's text without query and fragment: cut before the "?" that begins the query or,
// without a query, before the "#" of the fragment, since no HTTP client sends a fragment.
// Nothing else is normalized: scheme, host, port and path stay as written.
[[nodiscard]] std::string_view baseURL(const URL& url);

// The parts of a base string (RFC 5849 section 3.4.1.1): the method as the base string takes
// it, "&", the encoded base URI, "&", the encoded parameters. The parameters are either pieces
// as written, joined with "&" and encoded once, or decoded pairs, each name and value encoded,
// joined with "=" and "&" and that encoded again; one of the two lists is empty.
struct BaseStringParts {
    std::string_view method;
    std::string_view baseURI;
    MergedPieces pieces;
    MergedPairs pairs;
};

// The base string as one text.
[[nodiscard]] std::string signatureBaseString(const BaseStringParts& parts);

// The HMAC of the base string, fed to the MAC in chunks without ever building it whole: large
// bodies are encoded once, into a small buffer. std::nullopt when OpenSSL failed, with
// `failure` set to why.
[[nodiscard]] std::optional<Digest> hmacOfBaseString(DigestAlgorithm algorithm,
                                                     std::string_view key,
                                                     const BaseStringParts& parts,
                                                     std::string& failure);

// The RSA signature's bytes of the base string, streamed the same way; std::nullopt when OpenSSL
// failed, with `failure` set to why.
[[nodiscard]] std::optional<std::string> rsaSignatureOfBaseString(const RSAKey& key,
                                                                  DigestAlgorithm algorithm,
                                                                  const BaseStringParts& parts,
                                                                  std::string& failure);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_NORMALIZE_BASESTRING_H
