// The key of the HMAC and PLAINTEXT methods, built per signature without touching the heap for
// keys of ordinary length, and wiped when it goes.
#ifndef TQOAUTH_SRC_NORMALIZE_SIGNINGKEY_H
#define TQOAUTH_SRC_NORMALIZE_SIGNINGKEY_H

#include <tqoauth/TQCredential.h>
#include <tqoauth/TQURLRequestSigner.h>
#include <tqoauth/Types.h>

#include <string_view>

#include "primitives/LocalBuffer.h"

namespace tqoauth::detail {

class SigningKey {
public:
    // The consumer secret, "&", the token secret; each percent-encoded when `encoded`
    // (RFC 5849 section 3.4.2).
    SigningKey(std::string_view consumerSecret, std::string_view tokenSecret, bool encoded);
    // The key for `credential`. Legacy: the secrets as they are, absent without a consumer
    // secret. RFC 5849: both encoded, absent secrets empty.
    SigningKey(TQParameterNormalization normalization, const TQCredential& credential);
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // Absent when the credential gives no key.
    [[nodiscard]] TextView view() const {
        if (!_present) return std::nullopt;
        return std::string_view(_bytes.data(), _size);
    }

private:
    std::size_t _size = 0;
    // Bytes written, the encoders' slack included, all wiped at the end.
    std::size_t _room = 0;
    LocalBuffer<512> _bytes;
    bool _present = true;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_NORMALIZE_SIGNINGKEY_H
