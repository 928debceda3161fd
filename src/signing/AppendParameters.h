// Adding encoded "name=value" pieces to a request: to its URL's query or to its form body.
#ifndef TQOAUTH_SRC_SIGNING_APPENDPARAMETERS_H
#define TQOAUTH_SRC_SIGNING_APPENDPARAMETERS_H

#include <tqoauth/URLRequest.h>

#include <string_view>

namespace tqoauth::detail {

// Appends `pieces` ("a=1&b=2", already escaped) to the body after an "&" when the body is not
// empty. Appended as bytes: ASCII added to a form body keeps it a form, whatever it holds.
void appendToBody(URLRequest& request, std::string_view pieces);

// Appends `pieces` to the URL's query, in front of the "#" of any fragment, which is never sent:
// after "?" without a query, after "&" otherwise, and as they are after a lone "?", so that it
// does not become "??". Leaves a request without a URL unchanged.
void appendToQuery(URLRequest& request, std::string_view pieces);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_APPENDPARAMETERS_H
