// The "label: value" lines that show how a request was signed.
#ifndef TQOAUTH_TOOLS_EXPLANATION_H
#define TQOAUTH_TOOLS_EXPLANATION_H

#include <tqoauth/tqoauth.h>

#include <ostream>
#include <string_view>

namespace tqoauth::cli {

// One aligned line; "(none)" for an absent value.
void printLabelled(std::ostream& out, std::string_view label, const Text& value);

// The normalization, normalized parameters, signature base string, signature and
// Authorization header.
void printSigningSteps(std::ostream& out, const TQSigningResult& result,
                       TQParameterNormalization normalization);

// "RFC 5849" or "legacy".
std::string_view normalizationName(TQParameterNormalization normalization);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_EXPLANATION_H
