// The OpenSSL library context a forked child does its own OpenSSL work in.
#ifndef TQOAUTH_SRC_PRIMITIVES_FORKEDOPENSSLCONTEXT_H
#define TQOAUTH_SRC_PRIMITIVES_FORKEDOPENSSLCONTEXT_H

#include <openssl/types.h>

namespace tqoauth::detail {

// Null, for OpenSSL's default context, in the process the library was loaded in. In a forked
// child, a context made there once, shared by its threads: the default one's method store,
// random generators and the like are the parent's, whose threads may have held their locks at
// the fork. The new context reads no configuration file, so it has OpenSSL's default provider,
// which computes the same RSA signatures as any other. Null too when OpenSSL cannot make one.
[[nodiscard]] OSSL_LIB_CTX* openSSLContextForThisProcess();

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_FORKEDOPENSSLCONTEXT_H
