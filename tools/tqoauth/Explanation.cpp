/*
 * Turns a signed request into aligned "label: value" lines. printSigningSteps follows the order of
 * signing, from the chosen settings through the normalized parameters and base string to the
 * signature, and leaves the last line to printPlacedParameters. The lines go through
 * printLabelled, which sets the layout, while the small name functions turn enum values into
 * words.
 */
#include "Explanation.h"

#include <iomanip>

namespace tqoauth::cli {

void printLabelled(std::ostream& out, std::string_view label, const Text& value) {
    // The longest labels here, such as "Normalized parameters:", take 22 characters, so 23 leaves
    // one space before the value. A longer label is not cut but pushes its value to the right.
    constexpr int kLabelWidth = 23;
    out << std::left << std::setw(kLabelWidth) << (std::string(label) + ":")
        << value.value_or("(none)") << '\n';
}

std::string_view normalizationName(TQParameterNormalization normalization) {
    return normalization == TQParameterNormalizationRFC5849 ? "RFC 5849" : "legacy";
}

std::string_view normalizationOption(TQParameterNormalization normalization) {
    return normalization == TQParameterNormalizationRFC5849 ? "--rfc5849" : "--legacy";
}

std::string_view placementName(TQParameterPlacement placement) {
    switch (placement) {
        case TQParameterPlacementQuery:
            return "query";
        case TQParameterPlacementBody:
            return "body";
        default:
            // Any other value counts as the header, as it does in printPlacedParameters, so the
            // "Placement" line and the line with the parameters agree.
            return "header";
    }
}

std::string signatureMethodLabel(std::int32_t method) {
    // This signer serves only to look up the method's name and signs nothing, so it is given no
    // credential.
    TQURLRequestSigner names(nullptr);
    names.setSignatureMethod(method);
    return names.signatureMethodString().value_or(std::to_string(method));
}

void printSigningSteps(std::ostream& out, const SignedRequest& signed_) {
    const TQSigningResult& result = signed_.result;
    printLabelled(out, "Signature method", signatureMethodLabel(signed_.signatureMethod));
    printLabelled(out, "Normalization", std::string(normalizationName(signed_.normalization)));
    printLabelled(out, "Placement", std::string(placementName(signed_.placement)));
    for (const auto& [name, value] : signed_.additionalParameters) {
        printLabelled(out, "Protocol parameter", name + "=" + value);
    }
    printLabelled(out, "Normalized parameters", result.normalizedParameters);
    printLabelled(out, "Signature base string", result.signatureBaseString);
    printLabelled(out, "Signature", result.signature);
    printPlacedParameters(out, signed_);
}

void printPlacedParameters(std::ostream& out, const SignedRequest& signed_) {
    // The result must hold a request, as it is dereferenced here whatever the placement.
    const URLRequest& request = *signed_.result.request;
    switch (signed_.placement) {
        case TQParameterPlacementQuery:
            printLabelled(out, "URL",
                          request.url() ? Text(request.url()->absoluteText()) : std::nullopt);
            return;
        case TQParameterPlacementBody:
            printLabelled(out, "Body", request.body());
            return;
        default:
            printLabelled(out, "Authorization", request.headerField("Authorization"));
    }
}

}  // namespace tqoauth::cli
