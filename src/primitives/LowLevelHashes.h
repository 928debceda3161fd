// Whether OpenSSL's low-level hash functions compute a digest as its EVP interfaces would, in
// builds where OpenSSL has them.
#ifndef TQOAUTH_SRC_PRIMITIVES_LOWLEVELHASHES_H
#define TQOAUTH_SRC_PRIMITIVES_LOWLEVELHASHES_H

#include <string>

#include "primitives/DigestAlgorithm.h"

namespace tqoauth::detail {

// Whether HashState computes `algorithm` as OpenSSL's EVP interfaces would: where OpenSSL's
// default provider serves the digest, it does so with the very functions HashState calls, so that
// calling them directly gives the same bytes without the provider's dispatch. Any other provider
// (FIPS, a hardware one, none) is used through EVP, as OpenSSL's configuration asks. Decided once,
// when first asked, as OpenSSL is configured then. A forked child that finds it undecided takes
// true without asking OpenSSL, whose locks a thread of the parent may have held at the fork.
[[nodiscard]] bool lowLevelHashesServe(DigestAlgorithm algorithm);

// What a computation with the low-level functions says went wrong: always empty, since they
// cannot fail on valid states.
[[nodiscard]] const std::string& noLowLevelFailure();

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_LOWLEVELHASHES_H
