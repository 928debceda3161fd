// The check that keeps every fast path honest: a signature must equal what the method's plain
// signer computes over the whole base string, for each normalization and signature method.
#ifndef TQOAUTH_TESTS_VECTORS_FULLBASESTRINGCHECK_H
#define TQOAUTH_TESTS_VECTORS_FULLBASESTRINGCHECK_H

#include <tqoauth/tqoauth.h>

#include <string>
#include <vector>

#include "vectors/Workloads.h"

namespace tqoauth::vectors {

inline constexpr TQParameterNormalization kNormalizations[] = {TQParameterNormalizationLegacy,
                                                               TQParameterNormalizationRFC5849};
inline constexpr std::int32_t kSignatureMethods[] = {
    TQSignatureMethodHMACSHA1,   TQSignatureMethodRSASHA1,    TQSignatureMethodPlainText,
    TQSignatureMethodHMACSHA256, TQSignatureMethodHMACSHA512, TQSignatureMethodRSASHA256,
    TQSignatureMethodRSASHA512};

// The key the method's plain signer takes: the PEM key for RSA, otherwise the signing key of
// the normalization.
inline Text plainSignerKey(const TQURLRequestSigner& signer, const TQCredential& credential) {
    const std::int32_t method = signer.signatureMethod();
    if (method == TQSignatureMethodRSASHA1 || method == TQSignatureMethodRSASHA256 ||
        method == TQSignatureMethodRSASHA512) {
        return credential.rsaPrivateKey();
    }
    if (signer.parameterNormalization() == TQParameterNormalizationLegacy) {
        return credential.signingKey();
    }
    return *urlEncodedString(credential.consumerSecret().value_or("")) + "&" +
           *urlEncodedString(credential.oauthTokenSecret().value_or(""));
}

// Empty when `signer` signs `request` (fixed nonce and time) as its method's plain signer signs
// the full base string; otherwise what differs.
inline std::string fullBaseStringMismatch(const TQURLRequestSigner& signer,
                                          const TQCredential& credential,
                                          const URLRequest& request) {
    const TQSigningResult result =
        signer.signingResultForRequest(request, std::nullopt, 1318622958, "fixed-nonce");
    const Text plain =
        signer.signer()(result.signatureBaseString, plainSignerKey(signer, credential));
    if (result.signature && result.signature == plain) return {};
    return "method " + std::to_string(signer.signatureMethod()) +
           (signer.parameterNormalization() == TQParameterNormalizationLegacy ? " legacy"
                                                                              : " rfc5849") +
           ": signed " + result.signature.value_or("(none)") + ", the full base string gives " +
           plain.value_or("(none)");
}

// Every mismatch (see fullBaseStringMismatch) of every method in both normalizations over the
// workloads: a typical GET, the 1 MiB form, a form with a query holding a broken escape, a body
// of bytes that all need escaping and one of the shortest pieces. Empty when all sign alike.
inline std::vector<std::string> fullBaseStringMismatchesOverWorkloads() {
    URLRequest formWithQuery = workloads::formPost(workloads::formBody(4096));
    formWithQuery.setURL(URL::parse(std::string(workloads::kFormURL) + "?k0001=q&z=%7E&+=%zz"));
    const URLRequest requests[] = {workloads::typicalGet(), workloads::form1MiB(), formWithQuery,
                                   workloads::formPost(workloads::formEscapesBody(70000)),
                                   workloads::formPost(workloads::formShortPiecesBody(70000))};
    const auto credential = workloads::rsaCredential();
    std::vector<std::string> mismatches;
    for (const TQParameterNormalization normalization : kNormalizations) {
        for (const std::int32_t method : kSignatureMethods) {
            TQURLRequestSigner signer(credential);
            signer.setParameterNormalization(normalization);
            signer.setSignatureMethod(method);
            for (const URLRequest& request : requests) {
                std::string mismatch = fullBaseStringMismatch(signer, *credential, request);
                if (!mismatch.empty()) mismatches.push_back(std::move(mismatch));
            }
        }
    }
    return mismatches;
}

}  // namespace tqoauth::vectors

#endif  // TQOAUTH_TESTS_VECTORS_FULLBASESTRINGCHECK_H
