/*
 * Decides from the method, content type, body and URL which parts of a request enter its
 * signature.
 */
#include "signing/ParameterSources.h"

#include "primitives/Utf8.h"
#include "signing/RequestKind.h"
#include "signing/URLAccess.h"

namespace tqoauth::detail {

bool takesFormParameters(const URLRequest& request, bool multipart) {
    return !multipart && isBodyMethod(request.method()) && carriesFormBody(request);
}

ParameterSources parameterSources(const URLRequest& request, TQParameterNormalization normalization,
                                  bool multipart) {
    ParameterSources sources;
    if (normalization == TQParameterNormalizationRFC5849) {
        // The method plays no part here, and an empty body still counts.
        sources.formBody = !multipart && request.body() && isFormContentType(contentType(request));
        return sources;
    }
    if (!multipart && isBodyMethod(request.method())) {
        // Set even when the body itself is not signed, as when it is empty or not valid UTF-8.
        sources.query = ParameterSources::Query::NotInBody;
        sources.formBody = carriesFormBody(request) && request.body() && !request.body()->empty() &&
                           isValidUtf8(*request.body());
    }
    return sources;
}

ParameterSources sourcesWithParametersInQuery(ParameterSources sources, const URLRequest& request) {
    const auto query = request.url() ? URLAccess::query(*request.url()) : std::nullopt;
    // Applies to a URL ending in a bare "?", whose query is present but empty; a URL without a
    // query keeps its setting.
    if (query && query->empty()) sources.query = ParameterSources::Query::None;
    return sources;
}

}  // namespace tqoauth::detail
