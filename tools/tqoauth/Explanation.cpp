#include "Explanation.h"

#include <iomanip>

namespace tqoauth::cli {

void printLabelled(std::ostream& out, std::string_view label, const Text& value) {
    constexpr int kLabelWidth = 23;
    out << std::left << std::setw(kLabelWidth) << (std::string(label) + ":")
        << value.value_or("(none)") << '\n';
}

std::string_view normalizationName(TQParameterNormalization normalization) {
    return normalization == TQParameterNormalizationRFC5849 ? "RFC 5849" : "legacy";
}

void printSigningSteps(std::ostream& out, const TQSigningResult& result,
                       TQParameterNormalization normalization) {
    printLabelled(out, "Normalization", std::string(normalizationName(normalization)));
    printLabelled(out, "Normalized parameters", result.normalizedParameters);
    printLabelled(out, "Signature base string", result.signatureBaseString);
    printLabelled(out, "Signature", result.signature);
    printLabelled(out, "Authorization",
                  result.request ? result.request->headerField("Authorization") : std::nullopt);
}

}  // namespace tqoauth::cli
