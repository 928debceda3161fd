#include <tqoauth/TQURLRequestSigner.h>

#include "signing/AuthorizationHeader.h"
#include "signing/Nonce.h"
#include "signing/OptionalText.h"
#include "signing/ProtocolValues.h"
#include "signing/SignatureMethods.h"
#include "signing/Timestamp.h"

namespace tqoauth {
TQURLRequestSigner::TQURLRequestSigner(std::shared_ptr<TQCredential> credential)
    : _credential(std::move(credential)) {}

const TQCredential& TQURLRequestSigner::credential() const {
    static const TQCredential kNoCredential;
    return _credential ? *_credential : kNoCredential;
}

Text TQURLRequestSigner::signatureMethodString() const {
    const auto name = detail::signatureMethodName(signatureMethod());
    if (!name) return std::nullopt;
    return std::string(*name);
}

OAuthSigner TQURLRequestSigner::signer() const {
    return detail::signatureMethodImplementation(signatureMethod());
}

std::string TQURLRequestSigner::oauthNonce() const { return detail::randomUUIDText(); }

std::string TQURLRequestSigner::timestamp(std::optional<Date> date) const {
    return detail::timestampText(date);
}

std::vector<std::string> TQURLRequestSigner::oauthParametersWithNonce(TextView nonce,
                                                                      TextView timeStamp) const {
    const detail::ProtocolParameters parameters(detail::protocolValues(
        credential(), signatureMethod(), nonce.value_or(""), timeStamp.value_or(""), std::nullopt));
    std::vector<std::string> texts;
    texts.reserve(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) texts.emplace_back(parameters[i]);
    return texts;
}

std::string TQURLRequestSigner::oauthAuthorizationHeaderWithSignature(TextView signature,
                                                                      TextView nonce,
                                                                      TextView timestamp) const {
    return detail::authorizationHeaderValue(
        detail::protocolValues(credential(), signatureMethod(), nonce.value_or(""),
                               timestamp.value_or(""), realm()),
        signature.value_or(""), detail::SignatureForm::Encoded);
}

}  // namespace tqoauth
