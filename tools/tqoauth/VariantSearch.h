// sign --server-signature: which of the ways a provider may have signed the request (the
// other normalization, oauth_version, the scheme, a default port, a trailing slash, the form
// body, the realm, alone or in pairs) reproduces the provider's signature.
#ifndef TQOAUTH_TOOLS_VARIANTSEARCH_H
#define TQOAUTH_TOOLS_VARIANTSEARCH_H

#include <nlohmann/json.hpp>

#include <cstddef>
#include <ostream>
#include <string>

#include "RequestOptions.h"

namespace tqoauth::cli {

struct SignatureSearch {
    std::string providerSignature;
    std::size_t variantsTried = 0;
    // The request as signed gives the provider's signature: no variant is needed.
    bool matchesAsSigned = false;
    // The variant that gives it ("scheme", "scheme and default port"); empty when none does.
    std::string variant;
    // What to change so that the provider's signature and ours agree; empty when none does.
    std::string advice;
};

// Re-signs the request of `signed_` in each variant with the nonce and timestamp of the
// options, which must be given (BadInput otherwise: the provider signed the request it
// received, with its nonce and timestamp), and reports the first variant whose signature is
// `providerSignature` (percent-encoded or not), the single variants before the pairs. Throws
// BadInput when the options read standard input and must be read again.
[[nodiscard]] SignatureSearch searchVariants(const SignedRequest& signed_,
                                             const RequestOptions& options,
                                             const std::string& providerSignature);

// The provider's signature, how many variants were tried, and the one that gives it with the
// change to make, or why none does.
void printSearch(std::ostream& out, const SignatureSearch& search);

// {"variants_tried": N, "as_signed": bool, "variant": name or null, "advice": text or null}.
[[nodiscard]] nlohmann::json searchJson(const SignatureSearch& search);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_VARIANTSEARCH_H
