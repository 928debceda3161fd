#include <tqoauth/OAuthSigner.h>

#include "primitives/Crypto.h"

namespace tqoauth {

Text TQHMAC_SHA1Signer::signatureForText(TextView text, TextView key) {
    detail::HmacSha1 hmac(key.value_or(std::string_view{}));
    hmac.update(text.value_or(std::string_view{}));
    const detail::Sha1Digest digest = hmac.finish();
    std::string signature;
    detail::appendBase64(signature, digest.data(), digest.size());
    return signature;
}

}  // namespace tqoauth
