// The differences between the base string URIs of two base strings (RFC 5849 section 3.4.1.2).
#ifndef TQOAUTH_SRC_DIAGNOSE_URIDIFFERENCES_H
#define TQOAUTH_SRC_DIAGNOSE_URIDIFFERENCES_H

#include <tqoauth/TQBaseStringDiff.h>

#include <vector>

#include "request/URLAccess.h"

namespace tqoauth::detail {

// Appends a Scheme, Host, Port and Path difference, in that order, for each of those parts in
// which `ours` (the client's URI) and `theirs` (the provider's) differ.
void appendURIDifferences(const URLAccess::AuthorityParts& ours,
                          const URLAccess::AuthorityParts& theirs,
                          std::vector<TQBaseStringDifference>& differences);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_DIAGNOSE_URIDIFFERENCES_H
