/*
 * Builds one escaped parameter and adds it to the form body or the URL's query, whichever the
 * request's kind calls for.
 */
#include "signing/ApplicationID.h"

#include <tqoauth/TQURLRequestSigner.h>

#include "normalize/ParameterSources.h"
#include "primitives/PercentEncoding.h"
#include "signing/AppendParameters.h"

namespace tqoauth::detail {
namespace {

constexpr std::string_view kParameterName = "application_id=";

}  // namespace

void appendApplicationID(URLRequest& request, std::string_view applicationID, RequestKind kind) {
    std::string parameter(kParameterName);
    // Only the identifier is escaped; the name and its "=" are already in place as literal text.
    appendEscaped(parameter, applicationID, kRfc2396Escaping);
    if (takesFormParameters(request, kind)) {
        appendToBody(request, parameter);
    } else {
        appendToQuery(request, parameter);
    }
}

}  // namespace tqoauth::detail
