/*
 * Decides from the request's kind, body and URL which texts the collecting step reads. Sources
 * start with the whole query and no body, and each function changes only what differs from that.
 */
#include "normalize/ParameterSources.h"

#include "primitives/Utf8.h"
#include "request/URLAccess.h"

namespace tqoauth::detail {

bool takesFormParameters(const URLRequest& request, RequestKind kind) {
    return !kind.multipart && kind.bodyMethod && carriesFormBody(request, kind);
}

ParameterSources parameterSources(const URLRequest& request, TQParameterNormalization normalization,
                                  RequestKind kind) {
    ParameterSources sources;
    if (normalization == TQParameterNormalizationRFC5849) {
        // A body that is present but empty counts here, unlike in the legacy rule below.
        sources.formBody = !kind.multipart && request.body() && kind.form;
        return sources;
    }
    if (!kind.multipart && kind.bodyMethod) {
        sources.query = ParameterSources::Query::NotInBody;
        // The UTF-8 check comes last, as it needs a body to read.
        sources.formBody = carriesFormBody(request, kind) && request.body() &&
                           !request.body()->empty() && isValidUtf8(*request.body());
    }
    return sources;
}

ParameterSources sourcesWithParametersInQuery(ParameterSources sources, const URLRequest& request) {
    const auto query = request.url() ? URLAccess::query(*request.url()) : std::nullopt;
    // No query at all differs from an empty one: only a URL with a bare "?" is changed here.
    if (query && query->empty()) sources.query = ParameterSources::Query::None;
    return sources;
}

}  // namespace tqoauth::detail
