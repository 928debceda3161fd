#include "signing/SignatureMethods.h"

#include <tqoauth/TQURLRequestSigner.h>

namespace tqoauth::detail {
namespace {

const SignatureMethod kSignatureMethods[] = {
    {TQSignatureMethodHMACSHA1, "HMAC-SHA1", &TQHMAC_SHA1Signer::signatureForText,
     DigestAlgorithm::SHA1},
    {TQSignatureMethodRSASHA1, "RSA-SHA1", nullptr, std::nullopt},
    {TQSignatureMethodPlainText, "PLAINTEXT", &TQPlainTextSigner::signatureForText, std::nullopt},
};

}  // namespace

const SignatureMethod* findSignatureMethod(std::int32_t value) {
    for (const SignatureMethod& method : kSignatureMethods) {
        if (method.value == value) return &method;
    }
    return nullptr;
}

std::optional<std::string_view> signatureMethodName(std::int32_t value) {
    const SignatureMethod* method = findSignatureMethod(value);
    if (method == nullptr) return std::nullopt;
    return method->name;
}

OAuthSigner signatureMethodImplementation(std::int32_t value) {
    const SignatureMethod* method = findSignatureMethod(value);
    return method == nullptr ? nullptr : method->implementation;
}

}  // namespace tqoauth::detail
