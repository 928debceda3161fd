// Whether OpenSSL's low-level hash functions compute a digest as its EVP interfaces would, in
// builds where OpenSSL has them.
#ifndef TQOAUTH_SRC_PRIMITIVES_LOWLEVELHASHES_H
#define TQOAUTH_SRC_PRIMITIVES_LOWLEVELHASHES_H

#include <string>

#include "primitives/DigestAlgorithm.h"

namespace tqoauth::detail {

// Whether the low-level hash functions give `algorithm` exactly as OpenSSL's EVP would.
// That holds when OpenSSL's default provider serves the digest: it calls the same functions.
// Any other provider (FIPS, a hardware one, none) is used through EVP, as configured.
// It is decided once, on the first call, from OpenSSL's configuration at that time.
// A forked child that finds it undecided takes true, without taking OpenSSL's locks.
[[nodiscard]] bool lowLevelHashesServe(DigestAlgorithm algorithm);

// What a computation with the low-level functions says went wrong: always empty, since they
// cannot fail on valid states.
[[nodiscard]] const std::string& noLowLevelFailure();

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_LOWLEVELHASHES_H
