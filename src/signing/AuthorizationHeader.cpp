#include "signing/AuthorizationHeader.h"

#include <tqoauth/TQURLRequestSigner.h>

#include "primitives/PercentEncoding.h"

namespace tqoauth::detail {
namespace {

constexpr std::string_view kScheme = "OAuth ";
constexpr std::string_view kSeparator = ", ";

// name="value" plus the separator: the room one entry needs beyond its value.
std::size_t entryOverhead(std::string_view name) { return name.size() + 3 + kSeparator.size(); }

void appendEntry(std::string& out, std::string_view name, std::string_view value, bool encode) {
    if (out.size() > kScheme.size()) out += kSeparator;
    out += name;
    out += "=\"";
    if (encode) {
        appendPercentEncoded(out, value);
    } else {
        out += value;
    }
    out += '"';
}

}  // namespace

std::string authorizationHeaderValue(const ProtocolValues& values,
                                     std::string_view encodedSignature) {
    const std::size_t tokenSize = values.token ? values.token->size() : 0;
    // Worst case: every encoded value triples.
    std::size_t capacity = kScheme.size() + encodedSignature.size() + oauth_version.size() +
                           3 * (values.nonce.size() + values.signatureMethodName.size() +
                                values.timestamp.size() + values.consumerKey.size() + tokenSize);
    for (const std::string_view name :
         {TQNonceKey, TQSignatureMethodKey, TQTimestampKey, TQConsumerKeyKey, TQAuthTokenKey,
          TQSignatureKey, TQVersionKey}) {
        capacity += entryOverhead(name);
    }
    std::string header;
    header.reserve(capacity);
    header += kScheme;
    if (values.realm) appendEntry(header, "realm", *values.realm, true);
    appendEntry(header, TQNonceKey, values.nonce, true);
    appendEntry(header, TQSignatureMethodKey, values.signatureMethodName, true);
    appendEntry(header, TQTimestampKey, values.timestamp, true);
    appendEntry(header, TQConsumerKeyKey, values.consumerKey, true);
    if (values.token) appendEntry(header, TQAuthTokenKey, *values.token, true);
    appendEntry(header, TQSignatureKey, encodedSignature, false);
    appendEntry(header, TQVersionKey, oauth_version, true);
    return header;
}

}  // namespace tqoauth::detail
