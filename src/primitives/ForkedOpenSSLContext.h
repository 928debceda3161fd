// The OpenSSL library context a forked child does its own OpenSSL work in.
#ifndef TQOAUTH_SRC_PRIMITIVES_FORKEDOPENSSLCONTEXT_H
#define TQOAUTH_SRC_PRIMITIVES_FORKEDOPENSSLCONTEXT_H

#include <openssl/types.h>

namespace tqoauth::detail {

// The OpenSSL context for this process: null (the default) where the library was loaded.
// A forked child gets a context of its own, made once and shared by its threads.
// The default context's locks are the parent's, whose threads may have held them at the fork.
// The child's context reads no configuration file: it has OpenSSL's default provider.
// Null too when OpenSSL cannot make one.
[[nodiscard]] OSSL_LIB_CTX* openSSLContextForThisProcess();

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_FORKEDOPENSSLCONTEXT_H
