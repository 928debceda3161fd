#include "signing/SignatureMethods.h"

#include <tqoauth/TQURLRequestSigner.h>

namespace tqoauth::detail {

std::optional<std::string_view> signatureMethodName(std::int32_t method) {
    switch (method) {
        case TQSignatureMethodHMACSHA1:
            return "HMAC-SHA1";
        case TQSignatureMethodRSASHA1:
            return "RSA-SHA1";
        case TQSignatureMethodPlainText:
            return "PLAINTEXT";
        default:
            return std::nullopt;
    }
}

OAuthSigner signatureMethodImplementation(std::int32_t method) {
    switch (method) {
        case TQSignatureMethodHMACSHA1:
            return &TQHMAC_SHA1Signer::signatureForText;
        case TQSignatureMethodPlainText:
            return &TQPlainTextSigner::signatureForText;
        default:
            return nullptr;
    }
}

}  // namespace tqoauth::detail
