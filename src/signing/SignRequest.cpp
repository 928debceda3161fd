/*
 * Signs a copy of a request and returns it with the protocol parameters placed in it. The public
 * overloads lead to signRequest, which checks the placement, adds the application identifier and,
 * where it applies, a body hash, then collects and normalizes the parameters, signs the base
 * string and places the outcome. The order matters: what is to be signed must be in the copy
 * before the parameters are collected, and the copy must stay unchanged until the signature
 * exists. An error ends the run with no request in the result.
 */
#include <tqoauth/TQURLRequestSigner.h>

#include <array>

#include "normalize/CollectParameters.h"
#include "normalize/Normalization.h"
#include "normalize/ParameterSources.h"
#include "normalize/SigningKey.h"
#include "primitives/CredentialAccess.h"
#include "request/RequestKind.h"
#include "request/URLAccess.h"
#include "signing/ApplicationID.h"
#include "signing/BodyHash.h"
#include "signing/Nonce.h"
#include "signing/Placement.h"
#include "signing/ProtocolParameters.h"
#include "signing/SignBaseString.h"
#include "signing/SignatureMethods.h"
#include "signing/Timestamp.h"

namespace tqoauth {
namespace {

// The URL whose parts enter the signature: the request's own, or a copy without user
// information kept in `storage`, since user information is never signed. Null without a URL.
const URL* urlToSign(const URLRequest& request, std::optional<URL>& storage) {
    // The pointer leads into `request` or into `storage`, so both must outlive its use and stay
    // unchanged meanwhile.
    if (!request.url()) return nullptr;
    if (!detail::URLAccess::hasUserInfo(*request.url())) return &*request.url();
    storage = request.url()->withoutUserInfo();
    return storage ? &*storage : nullptr;
}

}  // namespace

TQSigningResult TQURLRequestSigner::signRequest(const URLRequest& request, TextView applicationID,
                                                std::optional<Date> timestamp,
                                                std::string_view nonce, bool keepTexts) const {
    // Adding the identifier touches neither the method nor the header fields: the kind holds.
    const detail::RequestKind kind = detail::classifyRequest(request);
    TQSigningResult outcome;
    outcome.error = detail::placementProblem(parameterPlacement(), request, kind);
    if (outcome.error) return outcome;

    // The copy handed back is also what is signed: its body and URL are read in place.
    URLRequest result = request;
    // Comes before the body hash and the collection of parameters, so that both work on the
    // request with the identifier in it.
    if (applicationID) detail::appendApplicationID(result, *applicationID, kind);

    const detail::SignatureMethod* method = detail::findSignatureMethod(signatureMethod());
    std::optional<detail::AdditionalParameters> withBodyHash;
    if (bodyHash() && detail::takesBodyHash(kind, method)) {
        std::string failure;
        std::optional<std::string> hash = detail::bodyHash(result, *method, failure);
        if (!hash) {
            outcome.error = std::move(failure);
            return outcome;
        }
        // The hash joins a copy of the additional parameters, so the signer keeps its own list and
        // the next call does not carry this body's hash.
        withBodyHash = additionalProtocolParameters();
        withBodyHash->emplace_back(detail::kBodyHashName, std::move(*hash));
    }

    const std::string timestampText = detail::timestampText(timestamp);
    // `values` holds views of `nonce` and `timestampText` and a pointer to the additional
    // parameters, which may be those in `withBodyHash`. All of them must live until
    // placeParameters has read `values` at the end.
    const detail::ProtocolValues values =
        detail::protocolValues(credential(),
                               {signatureMethod(), realm(), includesVersion(),
                                withBodyHash ? *withBodyHash : additionalProtocolParameters()},
                               nonce, timestampText);
    const detail::ProtocolParameters protocol(values);

    std::optional<URL> urlWithoutUserInfo;
    const URL* url = urlToSign(result, urlWithoutUserInfo);
    detail::ParameterSources sources =
        detail::parameterSources(result, parameterNormalization(), kind);
    if (parameterPlacement() == TQParameterPlacementQuery) {
        sources = detail::sourcesWithParametersInQuery(sources, result);
    }
    // `url` has no user information here, while `result` keeps its URL as given.
    const detail::NormalizedRequest normalized(
        parameterNormalization(), result.method(), url,
        detail::collectParameters(sources, result, url, protocol));
    const detail::SigningKey key(parameterNormalization(), credential());
    const detail::SignedBaseString signed_ = detail::signBaseString(
        method, normalized.parts(), {key.view(), detail::CredentialAccess::rsaKey(credential())},
        keepTexts);

    // OpenSSL failed: the reason is handed back and the request is withheld, so nobody sends it
    // unsigned by mistake.
    if (signed_.failure) {
        outcome.error = signed_.failure;
        return outcome;
    }
    if (keepTexts) {
        outcome.normalizedParameters = normalized.normalizedParameters();
        outcome.signatureBaseString = signed_.baseString;
        if (signed_.signature) outcome.signature = std::string(signed_.signature->view());
    }
    // No signature without a failure, as for PLAINTEXT without a key, is not an error: the
    // parameters are placed with an empty signature.
    const std::string_view signature =
        signed_.signature ? signed_.signature->view() : std::string_view();
    // Placement comes last because it changes `result`, which `url` may point into and which the
    // steps above read in place.
    detail::placeParameters(parameterPlacement(), result, values, signature);
    outcome.request = std::move(result);
    return outcome;
}

// An absent request gives std::nullopt, and an absent identifier gives an unchanged copy.
std::optional<URLRequest> TQURLRequestSigner::applyApplicationID(
    TextView applicationID, const std::optional<URLRequest>& request,
    bool containsMultiPartData) const {
    if (!request) return std::nullopt;
    URLRequest copy = *request;
    if (!applicationID) return copy;
    // The caller's flag, not the content type, says whether the body is multipart.
    detail::RequestKind kind = detail::classifyRequest(copy);
    kind.multipart = containsMultiPartData;
    detail::appendApplicationID(copy, *applicationID, kind);
    return copy;
}

std::optional<URLRequest> TQURLRequestSigner::signedURLRequestWithRequest(
    const URLRequest& request, TextView applicationID, std::optional<Date> timestamp) const {
    const detail::NonceText nonce = detail::randomNonce(nonceForm());
    // On an error this returns std::nullopt and drops the reason; signingResultForRequest hands
    // the reason back.
    return signRequest(request, applicationID, timestamp, nonce.view(), false).request;
}

std::optional<URLRequest> TQURLRequestSigner::signedURLRequestWithRequest(
    const std::optional<URLRequest>& request, TextView applicationID,
    std::optional<Date> timestamp) const {
    if (!request) return std::nullopt;
    return signedURLRequestWithRequest(*request, applicationID, timestamp);
}

std::optional<URLRequest> TQURLRequestSigner::signedURLRequestWithRequest(
    const std::optional<URLRequest>& request) const {
    return signedURLRequestWithRequest(request, std::nullopt, std::nullopt);
}

TQSigningResult TQURLRequestSigner::signingResultForRequest(
    const std::optional<URLRequest>& request, TextView applicationID, std::optional<Date> timestamp,
    TextView nonce) const {
    if (!request) return {};
    // A given nonce is used as it is, even an empty one. The fresh one is held in a local string
    // because signRequest takes only a view.
    const std::string freshNonce = nonce ? std::string() : oauthNonce();
    return signRequest(*request, applicationID, timestamp, nonce ? *nonce : freshNonce, true);
}

}  // namespace tqoauth
