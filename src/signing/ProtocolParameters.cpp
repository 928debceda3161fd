#include <tqoauth/TQURLRequestSigner.h>

#include "signing/ProtocolValues.h"

namespace tqoauth::detail {

ProtocolParameters::ProtocolParameters(const ProtocolValues& values) {
    const std::pair<std::string_view, std::string_view> parameters[] = {
        {TQConsumerKeyKey, values.consumerKey}, {TQSignatureMethodKey, values.signatureMethodName},
        {TQTimestampKey, values.timestamp},     {TQNonceKey, values.nonce},
        {TQVersionKey, oauth_version},          {TQAuthTokenKey, values.token.value_or("")},
    };
    _count = values.token ? 6 : 5;
    std::size_t size = 0;
    for (std::size_t i = 0; i < _count; ++i) {
        size += parameters[i].first.size() + 1 + parameters[i].second.size();
    }
    _text.reserve(size);
    for (std::size_t i = 0; i < _count; ++i) {
        _starts[i] = _text.size();
        _text += parameters[i].first;
        _text += '=';
        _text += parameters[i].second;
    }
    _starts[_count] = _text.size();
}

}  // namespace tqoauth::detail
