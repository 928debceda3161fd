// oauth_body_hash (the OAuth Request Body Hash extension, draft-eaton-oauth-bodyhash-00).
#ifndef TQOAUTH_SRC_SIGNING_BODYHASH_H
#define TQOAUTH_SRC_SIGNING_BODYHASH_H

#include <tqoauth/URLRequest.h>

#include <optional>
#include <string>

#include "request/RequestKind.h"
#include "signing/ProtocolNames.h"
#include "signing/SignatureMethods.h"

namespace tqoauth::detail {

// Whether a request of `kind` gets a body hash under `method`: its content type is not a form
// (the extension forbids the hash on form bodies) and the method hashes (not PLAINTEXT, not an
// unknown method).
[[nodiscard]] bool takesBodyHash(RequestKind kind, const SignatureMethod* method);

// The Base64 of the hash of the body's exact bytes (an absent body as the empty text), with the
// method's digest; std::nullopt when OpenSSL failed, with `failure` set to why.
[[nodiscard]] std::optional<std::string> bodyHash(const URLRequest& request,
                                                  const SignatureMethod& method,
                                                  std::string& failure);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_BODYHASH_H
