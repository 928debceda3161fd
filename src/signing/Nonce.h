// Random nonces for oauth_nonce.
#ifndef TQOAUTH_SRC_SIGNING_NONCE_H
#define TQOAUTH_SRC_SIGNING_NONCE_H

#include <string>

namespace tqoauth::detail {

// A random RFC 4122 version 4 UUID, 36 characters, lower-case hexadecimal.
[[nodiscard]] std::string randomUUIDText();

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_NONCE_H
