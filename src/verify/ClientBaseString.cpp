/*
 * Rebuilds what a client signed in one constructor: it settles the URL, collects the request's
 * parameters, then normalizes both into the member that parts() reads.
 */
#include "verify/ClientBaseString.h"

#include <utility>

#include "normalize/CollectParameters.h"
#include "normalize/ParameterSources.h"
#include "request/URLAccess.h"

namespace tqoauth::detail {

ClientBaseString::ClientBaseString(const URLRequest& request, DecodedPairs& protocol,
                                   TQParameterNormalization normalization, RequestKind kind) {
    const URL* url = request.url() ? &*request.url() : nullptr;
    if (url && URLAccess::hasUserInfo(*url)) {
        // Kept in a member because url points into it from here on; if the removal fails, url
        // becomes null, as for a request without one.
        _withoutUserInfo = url->withoutUserInfo();
        url = _withoutUserInfo ? &*_withoutUserInfo : nullptr;
    }
    // Collecting comes first, since under RFC 5849 the next step moves the pairs out of the
    // caller's protocol.
    CollectedParameters collected =
        collectParameters(parameterSources(request, normalization, kind), request, url,
                          ReceivedProtocolParameters{protocol, normalization, _protocolText});
    // RFC 5849 takes the protocol parameters decoded, as they were read.
    _normalized.emplace(
        normalization, request.method(), url, std::move(collected),
        normalization == TQParameterNormalizationRFC5849 ? std::move(protocol) : DecodedPairs());
}

}  // namespace tqoauth::detail
