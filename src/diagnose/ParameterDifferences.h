// The differences between the normalized parameters of two base strings.
#ifndef TQOAUTH_SRC_DIAGNOSE_PARAMETERDIFFERENCES_H
#define TQOAUTH_SRC_DIAGNOSE_PARAMETERDIFFERENCES_H

#include <tqoauth/TQBaseStringDiff.h>

#include <vector>

#include "diagnose/ReadBaseString.h"

namespace tqoauth::detail {

// Appends the differences between `ours` (the client's parameters) and `theirs` (the
// provider's), as compareBaseStrings documents them, ordered by parameter name, with
// ParameterOrder last. Pairs are matched as written first, then by their loose decodings
// (looselyDecoded), which makes a ValueEncoding; the order is compared over the pairs matched
// as written, so that an encoding that moves a pair does not count as another order too.
void appendParameterDifferences(const std::vector<WrittenParameter>& ours,
                                const std::vector<WrittenParameter>& theirs,
                                std::vector<TQBaseStringDifference>& differences);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_DIAGNOSE_PARAMETERDIFFERENCES_H
