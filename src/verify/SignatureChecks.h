// The checks of what a client computed: the signature over the base string, the body hash.
#ifndef TQOAUTH_SRC_VERIFY_SIGNATURECHECKS_H
#define TQOAUTH_SRC_VERIFY_SIGNATURECHECKS_H

#include <tqoauth/TQRequestVerifier.h>
#include <tqoauth/TQURLRequestSigner.h>
#include <tqoauth/URLRequest.h>

#include <string_view>

#include "normalize/BaseString.h"
#include "request/RequestKind.h"
#include "signing/SignatureMethods.h"

namespace tqoauth::detail {

// Whether `signature` is what `method` gives for `parts` with the client's `secrets` (absent
// secrets are empty; RSA needs the public key), compared in constant time. When the digest
// cannot be computed, `failure` (when given) says why.
[[nodiscard]] bool signatureHolds(const SignatureMethod& method, std::string_view signature,
                                  const BaseStringParts& parts, const TQVerifierSecrets& secrets,
                                  TQParameterNormalization normalization,
                                  std::string* failure = nullptr);

// Whether `sent` is the Base64 digest of `request`'s body (no body: the empty one), by SHA-1 or
// by `method`'s own digest; false when `kind` is a form, which takes no body hash. When a digest
// cannot be computed, `failure` (when given) says why.
[[nodiscard]] bool bodyHashHolds(std::string_view sent, const URLRequest& request, RequestKind kind,
                                 const SignatureMethod& method, std::string* failure = nullptr);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_SIGNATURECHECKS_H
