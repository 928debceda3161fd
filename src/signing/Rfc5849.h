// The pieces of RFC 5849 normalization (sections 3.4.1.1 and 3.4.1.2) beside the parameters:
// the normalized base URI and the method.
#ifndef TQOAUTH_SRC_SIGNING_RFC5849_H
#define TQOAUTH_SRC_SIGNING_RFC5849_H

#include <tqoauth/TQCredential.h>
#include <tqoauth/URLRequest.h>

#include <string>
#include <string_view>

namespace tqoauth::detail {

// Scheme and host in lower case, the port unless it is the scheme's default (80 for http,
// 443 for https), the path as written or "/", nothing else. A URL without scheme and host is
// taken as written, without query and fragment.
// A view into the URL when it is written so already, otherwise into `storage`, which holds the
// normalized text.
[[nodiscard]] std::string_view rfc5849BaseStringURI(const URL& url, std::string& storage);

// The method in upper case, percent-encoded as the base string holds it.
[[nodiscard]] std::string rfc5849Method(std::string_view method);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_RFC5849_H
