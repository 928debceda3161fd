#include "signing/AuthorizationHeader.h"

#include <tqoauth/TQURLRequestSigner.h>

#include "primitives/PercentEncoding.h"
#include "primitives/SizeArithmetic.h"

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

std::string authorizationHeaderValue(const ProtocolValues& values, std::string_view signature,
                                     SignatureForm form) {
    const bool encodeSignature = form == SignatureForm::Unencoded;
    // Worst case: every encoded value triples.
    std::size_t encodedSizes = 0;
    for (const std::size_t size :
         {values.nonce.size(), values.signatureMethodName.size(), values.timestamp.size(),
          values.consumerKey.size(), values.token ? values.token->size() : 0,
          values.realm ? values.realm->size() : 0, encodeSignature ? signature.size() : 0}) {
        encodedSizes = checkedSum(encodedSizes, size);
    }
    std::size_t capacity =
        checkedSum(checkedProduct(encodedSizes, 3),
                   kScheme.size() + oauth_version.size() + entryOverhead("realm"));
    if (!encodeSignature) capacity = checkedSum(capacity, signature.size());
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
    appendEntry(header, TQSignatureKey, signature, encodeSignature);
    appendEntry(header, TQVersionKey, oauth_version, true);
    return header;
}

}  // namespace tqoauth::detail
