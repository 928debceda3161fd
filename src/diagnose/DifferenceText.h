// The texts of the sentences that tell two base strings apart.
#ifndef TQOAUTH_SRC_DIAGNOSE_DIFFERENCETEXT_H
#define TQOAUTH_SRC_DIAGNOSE_DIFFERENCETEXT_H

#include <string>
#include <string_view>

#include "primitives/Ascii.h"
#include "primitives/Printable.h"
#include "verify/DetailText.h"

namespace tqoauth::detail {

// `text` in double quotes, its escapes as they are (a base string is all escapes, and "%253A"
// must read as itself) but its control bytes as \xNN; cut after kMostQuotedBytes bytes, with
// "..." after what is kept.
[[nodiscard]] inline std::string quotedPart(std::string_view text) {
    const bool cut = text.size() > kMostQuotedBytes;
    return '"' + printable(text.substr(0, kMostQuotedBytes)) + '"' + (cut ? "..." : "");
}

// "`what` "ours" in ours against "theirs" in theirs", both quoted.
[[nodiscard]] inline std::string oursAgainstTheirs(std::string_view what, std::string_view ours,
                                                   std::string_view theirs) {
    return std::string(what) + ' ' + quotedPart(ours) + " in ours against " + quotedPart(theirs) +
           " in theirs";
}

// ", which differ only in case" when `ours` and `theirs` do, else "".
[[nodiscard]] inline std::string_view caseNote(std::string_view ours, std::string_view theirs) {
    return equalsIgnoringAsciiCase(ours, theirs) ? ", which differ only in case" : "";
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_DIAGNOSE_DIFFERENCETEXT_H
