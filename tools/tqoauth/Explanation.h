// The "label: value" lines that show how a request was signed.
#ifndef TQOAUTH_TOOLS_EXPLANATION_H
#define TQOAUTH_TOOLS_EXPLANATION_H

#include <tqoauth/tqoauth.h>

#include <ostream>
#include <string_view>

namespace tqoauth::cli {

// One aligned line; "(none)" for an absent value.
void printLabelled(std::ostream& out, std::string_view label, const Text& value);

// Normalized parameters, signature base string, signature and Authorization header.
void printSigningSteps(std::ostream& out, const TQSigningResult& result);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_EXPLANATION_H
