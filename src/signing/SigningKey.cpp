/*
 * Builds the key text as consumer secret, ampersand, token secret, each written percent-encoded or
 * as it is. The public constructor reads a credential and delegates to the one that sizes and
 * fills the buffer, and the destructor wipes it.
 */
#include "signing/SigningKey.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "primitives/PercentEncoding.h"
#include "primitives/SizeArithmetic.h"
#include "signing/OptionalText.h"

namespace tqoauth::detail {
namespace {

char* writeSecret(char* out, std::string_view secret, bool encoded) {
    if (encoded) return writePercentEncoded(out, secret);
    return std::copy(secret.begin(), secret.end(), out);
}

std::size_t secretSize(std::string_view secret, bool encoded) {
    return encoded ? percentEncodedSize(secret) : secret.size();
}

}  // namespace

SigningKey::SigningKey(std::string_view consumerSecret, std::string_view tokenSecret, bool encoded)
    : _size(checkedSum(secretSize(consumerSecret, encoded) + 1, secretSize(tokenSecret, encoded))) {
    // _size counts the key alone, the slack being extra room: unencoded "ab" and "c" give 2 + 1 +
    // 1 = 4 for "ab&c".
    char* const key = _bytes.reserve(checkedSum(_size, kPercentEncodingSlack));
    char* const ampersand = writeSecret(key, consumerSecret, encoded);
    *ampersand = '&';
    writeSecret(ampersand + 1, tokenSecret, encoded);
}

SigningKey::SigningKey(TQParameterNormalization normalization, const TQCredential& credential)
    : SigningKey(viewOrEmpty(credential.consumerSecret()),
                 viewOrEmpty(credential.oauthTokenSecret()),
                 normalization == TQParameterNormalizationRFC5849) {
    // RFC 5849 takes a missing consumer secret as empty, so its key stays present.
    if (normalization != TQParameterNormalizationRFC5849 && !credential.consumerSecret()) {
        _present = false;
    }
}

SigningKey::~SigningKey() { OPENSSL_cleanse(_bytes.data(), _size); }

}  // namespace tqoauth::detail
