#include <tqoauth/TQURLRequestSigner.h>

#include "primitives/PercentEncoding.h"
#include "primitives/SizeArithmetic.h"
#include "signing/ProtocolValues.h"

namespace tqoauth::detail {

ProtocolParameters::ProtocolParameters(const ProtocolValues& values) {
    std::pair<std::string_view, std::string_view> parameters[6];
    parameters[_count++] = {TQConsumerKeyKey, values.consumerKey};
    parameters[_count++] = {TQSignatureMethodKey, values.signatureMethodName};
    parameters[_count++] = {TQTimestampKey, values.timestamp};
    parameters[_count++] = {TQNonceKey, values.nonce};
    if (values.includesVersion) parameters[_count++] = {TQVersionKey, oauth_version};
    if (values.token) parameters[_count++] = {TQAuthTokenKey, *values.token};
    std::size_t size = 0;
    for (std::size_t i = 0; i < _count; ++i) {
        size = checkedSum(size,
                          checkedSum(parameters[i].first.size() + 1, parameters[i].second.size()));
    }
    _text.reserve(size);
    for (std::size_t i = 0; i < _count; ++i) {
        _starts[i] = _text.size();
        _text += parameters[i].first;
        _text += '=';
        _text += parameters[i].second;
    }
    _starts[_count] = _text.size();

    if (values.additional == nullptr) return;
    _encodedAdditional.reserve(values.additional->size());
    for (const auto& [name, value] : *values.additional) {
        std::string piece;
        appendPercentEncoded(piece, name);
        piece += '=';
        appendPercentEncoded(piece, value);
        _encodedAdditional.push_back(std::move(piece));
    }
}

}  // namespace tqoauth::detail
