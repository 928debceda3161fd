// The pieces of RFC 5849 normalization (sections 3.4.1.1 and 3.4.1.2) beside the parameters:
// the normalized base URI and the method.
#ifndef TQOAUTH_SRC_NORMALIZE_RFC5849_H
#define TQOAUTH_SRC_NORMALIZE_RFC5849_H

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

// The method in upper case, percent-encoded as the base string holds it: the method itself when
// it is written in upper-case letters only, as nearly all are, otherwise a view into `storage`,
// which holds the text.
[[nodiscard]] std::string_view rfc5849Method(std::string_view method, std::string& storage);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_NORMALIZE_RFC5849_H
