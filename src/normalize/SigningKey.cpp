/*
 * Joins the two secrets with "&" in one buffer sized for the worst case, and wipes that buffer on
 * destruction. The constructor from a credential picks the encoding by the normalization and
 * delegates the writing to the other one; it then only decides whether view() shows the result.
 */
#include "normalize/SigningKey.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "primitives/OptionalText.h"
#include "primitives/PercentEncoding.h"
#include "primitives/SizeArithmetic.h"

namespace tqoauth::detail {
namespace {

char* writeSecret(char* out, std::string_view secret, bool encoded) {
    if (encoded) return writePercentEncoded(out, secret);
    return std::copy(secret.begin(), secret.end(), out);
}

// The most bytes a secret takes in the key: each byte escaped, when encoded.
std::size_t secretRoom(std::string_view secret, bool encoded) {
    return encoded ? checkedProduct(secret.size(), 3) : secret.size();
}

}  // namespace

// Written into room for the longest key, which saves measuring the encodings first.
SigningKey::SigningKey(std::string_view consumerSecret, std::string_view tokenSecret,
                       bool encoded) {
    // Encoded secrets of 2 and 3 bytes reserve 6 + 1 + 9 = 16 bytes plus the slack, though the key
    // may end up as short as 6.
    _room = checkedSum(
        checkedSum(secretRoom(consumerSecret, encoded) + 1, secretRoom(tokenSecret, encoded)),
        kPercentEncodingSlack);
    char* const key = _bytes.reserve(_room);
    char* const ampersand = writeSecret(key, consumerSecret, encoded);
    *ampersand = '&';
    _size = static_cast<std::size_t>(writeSecret(ampersand + 1, tokenSecret, encoded) - key);
}

SigningKey::SigningKey(TQParameterNormalization normalization, const TQCredential& credential)
    : SigningKey(viewOrEmpty(credential.consumerSecret()),
                 viewOrEmpty(credential.oauthTokenSecret()),
                 normalization == TQParameterNormalizationRFC5849) {
    // The bytes are written even so; the flag alone makes view() return nothing, and the
    // destructor still wipes them.
    if (normalization != TQParameterNormalizationRFC5849 && !credential.consumerSecret()) {
        _present = false;
    }
}

// A plain memset of storage about to die could be optimized away; OPENSSL_cleanse is not.
SigningKey::~SigningKey() { OPENSSL_cleanse(_bytes.data(), _room); }

}  // namespace tqoauth::detail
