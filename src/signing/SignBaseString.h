// The signing step: the chosen method over the base string, streamed where the method allows.
#ifndef TQOAUTH_SRC_SIGNING_SIGNBASESTRING_H
#define TQOAUTH_SRC_SIGNING_SIGNBASESTRING_H

#include <tqoauth/Types.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "normalize/BaseString.h"
#include "signing/SignatureMethods.h"

namespace tqoauth::detail {

// A signature's text before percent-encoding: inline up to the Base64 of a 64-byte digest, so
// that an HMAC signature costs no allocation, and on the heap beyond.
class SignatureText {
public:
    explicit SignatureText(const Digest& digest);
    explicit SignatureText(std::string text) : _long(std::move(text)), _isLong(true) {}
    [[nodiscard]] std::string_view view() const {
        return _isLong ? std::string_view(_long) : std::string_view(_inline.data(), _size);
    }

private:
    std::array<char, 4 * 64 / 3 + 4 + 1> _inline {};
    std::size_t _size = 0;
    std::string _long;
    bool _isLong = false;
};

struct SignedBaseString {
    // The base string, when it was asked for or the method needed it built.
    Text baseString;
    // Absent without a method, when the method gave none (PLAINTEXT without a key, RSA without a
    // key that can sign), or when OpenSSL failed.
    std::optional<SignatureText> signature;
    // Why OpenSSL failed; absent when it did not.
    Text failure;
};

// What the methods sign with: the signing key (HMAC, PLAINTEXT) and the parsed RSA key (null
// when the credential has none).
struct SigningKeys {
    TextView key;
    const RSAKey* rsaKey;
};

// Signs the base string of `parts` with `method` (null: no method). The HMAC and RSA methods
// stream the base string into OpenSSL; it is built as a text only when `keepBaseString` asks
// for it or the method needs it.
[[nodiscard]] SignedBaseString signBaseString(const SignatureMethod* method,
                                              const BaseStringParts& parts, const SigningKeys& keys,
                                              bool keepBaseString);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_SIGNBASESTRING_H
