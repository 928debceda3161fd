// What OpenSSL reported for a failed call, as a sentence for a caller.
#ifndef TQOAUTH_SRC_PRIMITIVES_OPENSSLERROR_H
#define TQOAUTH_SRC_PRIMITIVES_OPENSSLERROR_H

#include <string>
#include <string_view>

namespace tqoauth::detail {

// Takes OpenSSL's error queue of this thread: throws std::bad_alloc when the failure was an
// allocation failure, otherwise returns "`what` failed in OpenSSL: <its reason>" and leaves the
// queue empty for the next call.
[[nodiscard]] std::string takeOpenSSLFailure(std::string_view what);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_OPENSSLERROR_H
