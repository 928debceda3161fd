#include "primitives/ForkedOpenSSLContext.h"

#include <openssl/crypto.h>

#include "primitives/PerForkedProcess.h"

namespace tqoauth::detail {
namespace {

// Never destroyed: a process's context lives as long as the process.
const PerForkedProcess<OSSL_LIB_CTX*> forkedContexts;

}  // namespace

OSSL_LIB_CTX* openSSLContextForThisProcess() {
    if (!isForkedChild()) return nullptr;
    return forkedContexts.get([] { return OSSL_LIB_CTX_new(); },
                              [](OSSL_LIB_CTX* unused) { OSSL_LIB_CTX_free(unused); });
}

}  // namespace tqoauth::detail
