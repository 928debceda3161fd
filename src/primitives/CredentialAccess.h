// The parsed RSA key a credential holds, for the signing code.
#ifndef TQOAUTH_SRC_PRIMITIVES_CREDENTIALACCESS_H
#define TQOAUTH_SRC_PRIMITIVES_CREDENTIALACCESS_H

#include <tqoauth/TQCredential.h>

#include "primitives/RSAKey.h"

namespace tqoauth::detail {

struct CredentialAccess {
    // The key parsed from rsaPrivateKey(); null when none is set.
    static const RSAKey* rsaKey(const TQCredential& credential) {
        return credential._parsedRSAKey.get();
    }
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_CREDENTIALACCESS_H
