/*
 * Words the message from the newest queued error, but searches the whole queue for an allocation
 * failure, which may lie beneath later errors.
 */
#include "primitives/OpenSSLError.h"

#include <openssl/err.h>

#include <array>
#include <new>

namespace tqoauth::detail {

std::string takeOpenSSLFailure(std::string_view what) {
    // Peeked before the loop, which removes every entry and would leave no code to report.
    const unsigned long code = ERR_peek_last_error();
    bool outOfMemory = false;
    for (unsigned long queued = ERR_get_error(); queued != 0; queued = ERR_get_error()) {
        if (ERR_GET_REASON(queued) == ERR_R_MALLOC_FAILURE) outOfMemory = true;
    }
    if (outOfMemory) throw std::bad_alloc();
    std::string failure = std::string(what) + " failed in OpenSSL";
    if (code != 0) {
        std::array<char, 256> reason{};
        ERR_error_string_n(code, reason.data(), reason.size());
        failure += ": ";
        failure += reason.data();
    }
    return failure;
}

}  // namespace tqoauth::detail
