// sign --server-base-string: how the provider's signature base string differs from ours, and
// what to change so that the two agree.
#ifndef TQOAUTH_TOOLS_SERVERCOMPARISON_H
#define TQOAUTH_TOOLS_SERVERCOMPARISON_H

#include <tqoauth/TQBaseStringDiff.h>
#include <tqoauth/tqoauth.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "RequestOptions.h"

namespace tqoauth::cli {

// The kind of a difference as the command's JSON names it: "not_a_base_string", "method",
// "scheme", ..., "realm"; "unknown" for a value outside the enum.
[[nodiscard]] std::string_view differenceKindName(TQBaseStringDifferenceKind kind);

// A base string's three parts: the method as written, the base URI and the normalized
// parameters percent-decoded once.
struct DecodedBaseString {
    std::string method;
    std::string baseURI;
    std::string parameters;
};

// The parts of `text`; absent when it is not three "&"-separated parts or holds a bad escape.
[[nodiscard]] std::optional<DecodedBaseString> decodeBaseString(std::string_view text);

// METHOD&encoded-URI&encoded-parameters, the inverse of decodeBaseString.
[[nodiscard]] std::string encodeBaseString(const DecodedBaseString& parts);

// One difference and the change to the command line (an option, or the URL to sign) that
// removes it.
struct AdvisedDifference {
    TQBaseStringDifference difference;
    std::string advice;
};

// The differences between the base string `signed_` holds and `theirs`, each with its advice;
// empty when the two are equal.
[[nodiscard]] std::vector<AdvisedDifference> compareWithProvider(const SignedRequest& signed_,
                                                                 const RequestOptions& options,
                                                                 std::string_view theirs);

// The provider's base string, then each difference and its advice, or the sentence that the
// base strings are equal.
void printComparison(std::ostream& out, std::string_view theirs,
                     const std::vector<AdvisedDifference>& differences);

// [{"kind": "scheme", "detail": "...", "advice": "..."}, ...]; the kind in snake case.
[[nodiscard]] nlohmann::json comparisonJson(const std::vector<AdvisedDifference>& differences);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_SERVERCOMPARISON_H
