// Reading one parameter of a URL's query, as a provider's callback carries the verifier.
#ifndef TQOAUTH_SRC_SESSION_QUERYVALUE_H
#define TQOAUTH_SRC_SESSION_QUERYVALUE_H

#include <tqoauth/Types.h>

#include <string_view>

namespace tqoauth::detail {

// The form-decoded value of the first `name` in `query` ("a=1&b=2", without the "?"); "" for
// a name without "=", std::nullopt when the name is not there or its value has a bad escape.
[[nodiscard]] Text queryValue(std::string_view query, std::string_view name);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SESSION_QUERYVALUE_H
