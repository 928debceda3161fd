/*
 * Checks whether a request can take the protocol parameters where the signer wants them, and puts
 * them there with the signature. placementProblem has to be asked first, because placeParameters
 * does not repeat its checks.
 */
#include "signing/Placement.h"

#include "signing/AppendParameters.h"
#include "signing/AuthorizationHeaderWriter.h"

namespace tqoauth::detail {

std::optional<std::string> placementProblem(TQParameterPlacement placement,
                                            const URLRequest& request, RequestKind kind) {
    // A number that is none of the three placements matches no case and reaches the last return,
    // which reports it in decimal.
    switch (placement) {
        case TQParameterPlacementHeader:
            return std::nullopt;
        case TQParameterPlacementQuery:
            if (request.url()) return std::nullopt;
            return "the query placement needs a request with a URL";
        case TQParameterPlacementBody:
            // Both tests are needed: a multipart request is refused even if it also counts as a
            // form.
            if (!kind.multipart && kind.form) {
                return std::nullopt;
            }
            return "the body placement needs a form body (Content-Type "
                   "application/x-www-form-urlencoded, not multipart)";
    }
    return "unknown parameter placement " + std::to_string(static_cast<std::int32_t>(placement));
}

void placeParameters(TQParameterPlacement placement, URLRequest& request,
                     const ProtocolValues& values, std::string_view signature) {
    // Any other value falls through without a report, leaving the request unsigned.
    switch (placement) {
        case TQParameterPlacementHeader:
            request.setHeaderField(
                "Authorization",
                authorizationHeaderValue(values, signature, SignatureForm::Unencoded));
            return;
        case TQParameterPlacementQuery:
            // Query and body receive the same pieces; only the place they are appended to differs.
            appendToQuery(request, protocolParametersAsPieces(values, signature));
            return;
        case TQParameterPlacementBody:
            appendToBody(request, protocolParametersAsPieces(values, signature));
            return;
    }
}

}  // namespace tqoauth::detail
