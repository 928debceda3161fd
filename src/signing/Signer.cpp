#include <tqoauth/TQURLRequestSigner.h>

#include "signing/AuthorizationHeader.h"
#include "signing/Nonce.h"
#include "signing/OptionalText.h"
#include "signing/SignatureMethods.h"
#include "signing/Timestamp.h"

namespace tqoauth {
namespace {

std::string parameter(std::string_view name, std::string_view value) {
    std::string text;
    text.reserve(name.size() + 1 + value.size());
    text += name;
    text += '=';
    text += value;
    return text;
}

}  // namespace

TQURLRequestSigner::TQURLRequestSigner(std::shared_ptr<TQCredential> credential)
    : _credential(std::move(credential)), _signatureMethod(TQSignatureMethodHMACSHA1) {}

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
    const TQCredential& credential = this->credential();
    std::vector<std::string> parameters;
    parameters.reserve(6);
    parameters.push_back(
        parameter(TQConsumerKeyKey, detail::viewOrEmpty(credential.consumerKey())));
    parameters.push_back(parameter(TQSignatureMethodKey,
                                   detail::signatureMethodName(signatureMethod()).value_or("")));
    parameters.push_back(parameter(TQTimestampKey, timeStamp.value_or("")));
    parameters.push_back(parameter(TQNonceKey, nonce.value_or("")));
    parameters.push_back(parameter(TQVersionKey, oauth_version));
    if (credential.oauthToken())
        parameters.push_back(parameter(TQAuthTokenKey, *credential.oauthToken()));
    return parameters;
}

std::string TQURLRequestSigner::oauthAuthorizationHeaderWithSignature(TextView signature,
                                                                      TextView nonce,
                                                                      TextView timestamp) const {
    const TQCredential& credential = this->credential();
    detail::AuthorizationValues values;
    values.nonce = nonce.value_or("");
    values.signatureMethodName = detail::signatureMethodName(signatureMethod()).value_or("");
    values.timestamp = timestamp.value_or("");
    values.consumerKey = detail::viewOrEmpty(credential.consumerKey());
    if (credential.oauthToken()) values.token = *credential.oauthToken();
    values.encodedSignature = signature.value_or("");
    return detail::authorizationHeaderValue(values);
}

}  // namespace tqoauth
