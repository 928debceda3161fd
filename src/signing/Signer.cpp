/*
 * Holds the signer's credential and additional protocol parameters and derives texts from them and
 * the settings. setProtocolParameter admits names to the list and keeps them unique, and signing
 * reads the same list. The two text builders at the end pass credential and settings through
 * protocolValues, as signing does, with an absent nonce or timestamp taken as empty text.
 */
#include <tqoauth/TQURLRequestSigner.h>

#include <algorithm>

#include "primitives/OptionalText.h"
#include "signing/AuthorizationHeaderWriter.h"
#include "signing/Nonce.h"
#include "signing/ProtocolNames.h"
#include "signing/ProtocolParameters.h"
#include "signing/SignatureMethods.h"
#include "signing/Timestamp.h"

namespace tqoauth {
namespace {

// Names the signer writes itself, or that never are protocol parameters of a request.
bool isReservedName(std::string_view name) {
    for (const std::string_view reserved :
         {detail::kConsumerKeyName, detail::kSignatureMethodName, detail::kTimestampName,
          detail::kNonceName, detail::kVersionName, detail::kTokenName, detail::kSignatureName,
          std::string_view("realm")}) {
        if (name == reserved) return true;
    }
    return false;
}

bool isProtocolParameterName(std::string_view name) {
    const auto startsWith = [name](std::string_view prefix) {
        // Something must follow the prefix: "oauth_" has 6 characters and 6 > 6 fails, while
        // "oauth_callback" with 14 passes.
        return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix;
    };
    return (startsWith("oauth_") || startsWith("xoauth_")) && !isReservedName(name);
}

}  // namespace

TQURLRequestSigner::TQURLRequestSigner(std::shared_ptr<TQCredential> credential)
    : _credential(std::move(credential)) {}

const TQCredential& TQURLRequestSigner::credential() const {
    // Takes the place of a null credential, so that callers get a valid reference either way. It
    // is static because the reference outlives the call.
    static const TQCredential kNoCredential;
    return _credential ? *_credential : kNoCredential;
}

bool TQURLRequestSigner::setProtocolParameter(std::string_view name, Text value) {
    // A refused name changes nothing. For an accepted one the result is true even when there was
    // no entry to remove.
    if (!isProtocolParameterName(name)) return false;
    auto& parameters = _additionalProtocolParameters;
    const auto found =
        std::find_if(parameters.begin(), parameters.end(),
                     [name](const auto& parameter) { return parameter.first == name; });
    // An absent value removes the entry; an empty text is a value and is stored.
    if (!value) {
        if (found != parameters.end()) parameters.erase(found);
    } else if (found != parameters.end()) {
        // Replacing the value in place keeps the entry's position in the list, and so the order of
        // the parameters.
        found->second = std::move(*value);
    } else {
        parameters.emplace_back(std::string(name), std::move(*value));
    }
    return true;
}

// Looks only among the additional parameters: "oauth_nonce" gives std::nullopt, since
// setProtocolParameter refuses that name.
Text TQURLRequestSigner::protocolParameter(std::string_view name) const {
    for (const auto& [parameterName, value] : _additionalProtocolParameters) {
        if (parameterName == name) return value;
    }
    return std::nullopt;
}

bool TQURLRequestSigner::setCallback(Text callback) {
    return setProtocolParameter("oauth_callback", std::move(callback));
}

bool TQURLRequestSigner::setVerifier(Text verifier) {
    return setProtocolParameter("oauth_verifier", std::move(verifier));
}

Text TQURLRequestSigner::signatureMethodString() const {
    const auto name = detail::signatureMethodName(signatureMethod());
    if (!name) return std::nullopt;
    return std::string(*name);
}

OAuthSigner TQURLRequestSigner::signer() const {
    return detail::signatureMethodImplementation(signatureMethod());
}

// The text is copied because the nonce object is a temporary that ends with this statement.
std::string TQURLRequestSigner::oauthNonce() const {
    return std::string(detail::randomNonce(nonceForm()).view());
}

std::string TQURLRequestSigner::timestamp(std::optional<Date> date) const {
    return detail::timestampText(date);
}

std::vector<std::string> TQURLRequestSigner::oauthParametersWithNonce(TextView nonce,
                                                                      TextView timeStamp) const {
    // ProtocolSettings keeps a reference to the realm, so the absent one needs a named object. The
    // realm is an entry of the header only and has no place in this list.
    const Text noRealm;
    const detail::ProtocolParameters parameters(detail::protocolValues(
        credential(),
        {signatureMethod(), noRealm, includesVersion(), additionalProtocolParameters()},
        nonce.value_or(""), timeStamp.value_or("")));
    std::vector<std::string> texts;
    texts.reserve(parameters.size() + _additionalProtocolParameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) texts.emplace_back(parameters[i]);
    // These values are joined unencoded, like the signer's own: a verifier "a b" gives
    // "oauth_verifier=a b", not "oauth_verifier=a%20b".
    for (const auto& [name, value] : _additionalProtocolParameters)
        texts.push_back(name + "=" + value);
    return texts;
}

std::string TQURLRequestSigner::oauthAuthorizationHeaderWithSignature(TextView signature,
                                                                      TextView nonce,
                                                                      TextView timestamp) const {
    // The signature is passed on as already percent-encoded. Unlike oauthParametersWithNonce, this
    // hands the realm over too.
    return detail::authorizationHeaderValue(
        detail::protocolValues(
            credential(),
            {signatureMethod(), realm(), includesVersion(), additionalProtocolParameters()},
            nonce.value_or(""), timestamp.value_or("")),
        signature.value_or(""), detail::SignatureForm::Encoded);
}

}  // namespace tqoauth
