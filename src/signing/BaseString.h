// The signature base string (RFC 5849 section 3.4.1): method, base URL and parameters.
#ifndef TQOAUTH_SRC_SIGNING_BASESTRING_H
#define TQOAUTH_SRC_SIGNING_BASESTRING_H

#include <tqoauth/URLRequest.h>

#include <string>
#include <string_view>

namespace tqoauth::detail {

// The URL's text without query and fragment: cut before the "?" that begins the query or,
// without a query, before the "#" of the fragment, since no HTTP client sends a fragment.
// Nothing else is normalized: scheme, host, port and path stay as written.
[[nodiscard]] std::string_view baseURL(const URL& url);

// method "&" percent-encoded base URL "&" percent-encoded normalized parameters.
[[nodiscard]] std::string signatureBaseString(std::string_view method, std::string_view baseURL,
                                              std::string_view normalizedParameters);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_BASESTRING_H
