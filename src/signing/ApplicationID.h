// The "application_id" parameter that a signer can add to a request before signing it.
#ifndef TQOAUTH_SRC_SIGNING_APPLICATIONID_H
#define TQOAUTH_SRC_SIGNING_APPLICATIONID_H

#include <tqoauth/URLRequest.h>

#include <string_view>

#include "request/RequestKind.h"

namespace tqoauth::detail {

// Appends "application_id=" and the escaped identifier to the form body of a request of `kind`
// that takes form parameters, or else to the URL's query, in front of any fragment. A request
// without a URL that would take it is left unchanged.
void appendApplicationID(URLRequest& request, std::string_view applicationID, RequestKind kind);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_APPLICATIONID_H
