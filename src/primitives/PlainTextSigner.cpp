#include <tqoauth/OAuthSigner.h>

namespace tqoauth {

// RFC 5849 section 3.4.4: the signature is the key itself.
Text TQPlainTextSigner::signatureForText(TextView /*text*/, TextView key) {
    if (!key) return std::nullopt;
    return std::string(*key);
}

}  // namespace tqoauth
