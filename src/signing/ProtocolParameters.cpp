/*
 * Lays the signer's own parameters end to end as "name=value" in a single buffer, and
 * percent-encodes the additional ones into strings of their own. The own parameters are listed
 * first, then measured, then copied, with the start of each recorded on the way.
 */
#include <tqoauth/TQURLRequestSigner.h>

#include <algorithm>
#include <array>

#include "primitives/PercentEncoding.h"
#include "primitives/SizeArithmetic.h"
#include "signing/ProtocolNames.h"
#include "signing/ProtocolParameters.h"

namespace tqoauth::detail {

namespace {

struct Parameter {
    std::string_view name;
    std::string_view value;
    bool valueIsOwnEncoding = false;
};

// The signer's own parameters in their order; `count` is set to how many there are. The
// method's name, the timestamp's digits and the version are their own encoding.
std::array<Parameter, 6> ownParameters(const ProtocolValues& values, std::size_t& count) {
    // Six is the most there can be: four that are present each time, then the version and the
    // token.
    std::array<Parameter, 6> parameters;
    count = 0;
    parameters[count++] = {detail::kConsumerKeyName, values.consumerKey};
    parameters[count++] = {detail::kSignatureMethodName, values.signatureMethodName, true};
    parameters[count++] = {detail::kTimestampName, values.timestamp, true};
    parameters[count++] = {detail::kNonceName, values.nonce};
    if (values.includesVersion) {
        parameters[count++] = {detail::kVersionName, detail::kVersion, true};
    }
    // A token that is set but empty still enters, as "oauth_token=".
    if (values.token) parameters[count++] = {detail::kTokenName, *values.token};
    return parameters;
}

std::size_t textSize(const std::array<Parameter, 6>& parameters, std::size_t count) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The one added is for "="; "oauth_version=1.0" takes 13 + 1 + 3 = 17. The sum must match
        // what the constructor writes, since its copy loop checks no bounds.
        size =
            checkedSum(size, checkedSum(parameters[i].name.size() + 1, parameters[i].value.size()));
    }
    return size;
}

}  // namespace

ProtocolParameters::ProtocolParameters(const ProtocolValues& values) {
    // This call also sets _count, which the size and the loops below depend on, so it comes first.
    const std::array<Parameter, 6> parameters = ownParameters(values, _count);
    char* const text = _text.reserve(textSize(parameters, _count));
    char* out = text;
    for (std::size_t i = 0; i < _count; ++i) {
        // Pieces touch without a separator: after "oauth_consumer_key=k", 20 characters long, the
        // next starts at 20.
        _starts[i] = static_cast<std::size_t>(out - text);
        _valueIsOwnEncoding[i] = parameters[i].valueIsOwnEncoding;
        out = std::copy(parameters[i].name.begin(), parameters[i].name.end(), out);
        *out++ = '=';
        out = std::copy(parameters[i].value.begin(), parameters[i].value.end(), out);
    }
    // One start past the last piece marks its end, so six parameters need seven entries.
    _starts[_count] = static_cast<std::size_t>(out - text);

    if (values.additional == nullptr) return;
    _encodedAdditional.reserve(values.additional->size());
    for (const auto& [name, value] : *values.additional) {
        std::string piece;
        // Name and value are encoded apart so that the "=" between them stays the only bare one:
        // "a=b" with "c d" gives "a%3Db=c%20d".
        appendPercentEncoded(piece, name);
        piece += '=';
        appendPercentEncoded(piece, value);
        _encodedAdditional.push_back(std::move(piece));
    }
}

}  // namespace tqoauth::detail
