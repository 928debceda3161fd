// Which parts of a request carry the parameters of its signature (RFC 5849 section 3.4.1.3.1),
// decided once per request so that every later step only follows the decision.
#ifndef TQOAUTH_SRC_NORMALIZE_PARAMETERSOURCES_H
#define TQOAUTH_SRC_NORMALIZE_PARAMETERSOURCES_H

#include <tqoauth/TQURLRequestSigner.h>
#include <tqoauth/URLRequest.h>

#include "request/RequestKind.h"

namespace tqoauth::detail {

// The protocol parameters always take part; the query and the form body as stated here.
struct ParameterSources {
    enum class Query {
        All,        // every piece of the query, also an empty query's one empty piece
        NotInBody,  // the pieces of a non-empty query that the body and protocol do not hold
        None,       // no piece: an empty query that the protocol parameters are sent in
    };
    Query query = Query::All;
    bool formBody = false;  // the body's pieces
};

// Whether a request of `kind` takes parameters in its form body the way this library adds and
// signs them by default: a body method, not multipart, and a form content type or no header
// fields at all. The application identifier goes to such a body; every other request takes it
// in the query.
[[nodiscard]] bool takesFormParameters(const URLRequest& request, RequestKind kind);

// The sources of a request of `kind` for `normalization`:
// - legacy: a request that takes form parameters signs its body's pieces (when the body is
//   non-empty UTF-8) and the query pieces not already signed; every other request its query.
// - RFC 5849: the query always, and the body whenever the content type is a form, the request
//   is not multipart and it has a body, whatever the method.
[[nodiscard]] ParameterSources parameterSources(const URLRequest& request,
                                                TQParameterNormalization normalization,
                                                RequestKind kind);

// The sources of a request that is sent with the protocol parameters in its query: a URL ending
// in a lone "?" then holds them alone, so the empty piece the "?" stood for is neither sent nor
// signed.
[[nodiscard]] ParameterSources sourcesWithParametersInQuery(ParameterSources sources,
                                                            const URLRequest& request);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_NORMALIZE_PARAMETERSOURCES_H
