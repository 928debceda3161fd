/*
 * Keeps the signature methods in one constant table and answers lookups by value or by name from
 * it. A lookup scans the rows and returns the first match as a pointer into static storage, which
 * stays valid after the call. The name and implementation lookups build on findSignatureMethod and
 * pass its null on as their own empty answer.
 */
#include "signing/SignatureMethods.h"

#include <tqoauth/TQURLRequestSigner.h>

namespace tqoauth::detail {
namespace {

using Family = SignatureMethod::Family;

// The order of rows is free, but values and names must be unique, or the later row is not found.
// HMAC and RSA rows need a digest, because signBaseString dereferences it unchecked; it calls
// `implementation` only for the PlainText family.
const SignatureMethod kSignatureMethods[] = {
    {TQSignatureMethodHMACSHA1, "HMAC-SHA1", &TQHMAC_SHA1Signer::signatureForText, Family::HMAC,
     DigestAlgorithm::SHA1},
    {TQSignatureMethodRSASHA1, "RSA-SHA1", &TQRSA_SHA1Signer::signatureForText, Family::RSA,
     DigestAlgorithm::SHA1},
    {TQSignatureMethodPlainText, "PLAINTEXT", &TQPlainTextSigner::signatureForText,
     Family::PlainText, std::nullopt},
    {TQSignatureMethodHMACSHA256, "HMAC-SHA256", &TQHMAC_SHA256Signer::signatureForText,
     Family::HMAC, DigestAlgorithm::SHA256},
    {TQSignatureMethodHMACSHA512, "HMAC-SHA512", &TQHMAC_SHA512Signer::signatureForText,
     Family::HMAC, DigestAlgorithm::SHA512},
    {TQSignatureMethodRSASHA256, "RSA-SHA256", &TQRSA_SHA256Signer::signatureForText, Family::RSA,
     DigestAlgorithm::SHA256},
    {TQSignatureMethodRSASHA512, "RSA-SHA512", &TQRSA_SHA512Signer::signatureForText, Family::RSA,
     DigestAlgorithm::SHA512},
};

}  // namespace

const SignatureMethod* findSignatureMethod(std::int32_t value) {
    for (const SignatureMethod& method : kSignatureMethods) {
        if (method.value == value) return &method;
    }
    return nullptr;
}

// Letter case counts: "hmac-sha1" finds nothing.
const SignatureMethod* findSignatureMethodNamed(std::string_view name) {
    for (const SignatureMethod& method : kSignatureMethods) {
        if (method.name == name) return &method;
    }
    return nullptr;
}

// The view is of the table's string literal, so it outlives the call.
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
