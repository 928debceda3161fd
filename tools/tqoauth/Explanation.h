// The "label: value" lines that show how a request was signed.
#ifndef TQOAUTH_TOOLS_EXPLANATION_H
#define TQOAUTH_TOOLS_EXPLANATION_H

#include <tqoauth/tqoauth.h>

#include "RequestOptions.h"

#include <ostream>
#include <string_view>

namespace tqoauth::cli {

// One aligned line; "(none)" for an absent value.
void printLabelled(std::ostream& out, std::string_view label, const Text& value);

// The signature method, normalization, placement, protocol parameters beyond the signer's
// own, normalized parameters, signature base string, signature, and where the parameters went
// (the Authorization header, the URL or the body).
void printSigningSteps(std::ostream& out, const SignedRequest& signed_);

// The line that shows where the parameters went: "Authorization: ...", "URL: ..." or
// "Body: ...".
void printPlacedParameters(std::ostream& out, const SignedRequest& signed_);

// "header", "query" or "body".
std::string_view placementName(TQParameterPlacement placement);

// The name of a signature method, or its number when it has none.
std::string signatureMethodLabel(std::int32_t method);

// "RFC 5849" or "legacy".
std::string_view normalizationName(TQParameterNormalization normalization);

// The option that selects a normalization: "--rfc5849" or "--legacy".
std::string_view normalizationOption(TQParameterNormalization normalization);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_EXPLANATION_H
