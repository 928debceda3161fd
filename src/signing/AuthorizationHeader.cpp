/*
 * Writes the OAuth protocol parameters either as an "Authorization" header value or as "&"-joined
 * pieces. Both writers take their parameters from forEachSentParameter(), once through sentSize()
 * to reserve room and once to append the text. That shared walk keeps the order and the size
 * estimate in step with what is written.
 */
#include "signing/AuthorizationHeader.h"

#include <tqoauth/TQURLRequestSigner.h>

#include "primitives/PercentEncoding.h"
#include "primitives/SizeArithmetic.h"

namespace tqoauth::detail {
namespace {

constexpr std::string_view kScheme = "OAuth ";

// A parameter as sent: the signer's own names need no encoding, the additional ones may.
struct SentParameter {
    // Each flag says whether its text is appended as it stands; a false flag sends it through the
    // percent-encoder, and text that is already encoded would be encoded twice there.
    std::string_view name;
    bool nameIsEncoded;
    std::string_view value;
    bool valueIsEncoded;
};

// Calls `visit` with each parameter that is sent, in the order sent.
template <typename Visit>
void forEachSentParameter(const ProtocolValues& values, std::string_view signature,
                          bool signatureIsEncoded, Visit visit) {
    visit(SentParameter{TQNonceKey, true, values.nonce, false});
    visit(SentParameter{TQSignatureMethodKey, true, values.signatureMethodName, false});
    visit(SentParameter{TQTimestampKey, true, values.timestamp, false});
    visit(SentParameter{TQConsumerKeyKey, true, values.consumerKey, false});
    // Presence decides, so a token that is set but empty is still sent, with an empty value.
    if (values.token) visit(SentParameter{TQAuthTokenKey, true, *values.token, false});
    visit(SentParameter{TQSignatureKey, true, signature, signatureIsEncoded});
    if (values.includesVersion) visit(SentParameter{TQVersionKey, true, oauth_version, false});
    if (values.additional == nullptr) return;
    for (const auto& [name, value] : *values.additional) {
        visit(SentParameter{name, false, value, false});
    }
}

// Room for the parameters once written, with `overhead` bytes around each: every encoded name
// and value at most triples.
std::size_t sentSize(const ProtocolValues& values, std::string_view signature,
                     bool signatureIsEncoded, std::size_t overhead) {
    std::size_t size = 0;
    const auto encodedSize = [](std::string_view text, bool encoded) {
        // One byte becomes at most three, as " " becomes "%20". An additional a="b c" counts 3 +
        // 9, plus 5 of overhead in a header, which makes 17 bytes for the 11 of `, a="b%20c"`.
        return encoded ? text.size() : checkedProduct(text.size(), 3);
    };
    forEachSentParameter(values, signature, signatureIsEncoded, [&](const SentParameter& p) {
        size = checkedSum(size, encodedSize(p.name, p.nameIsEncoded));
        size = checkedSum(size, checkedSum(encodedSize(p.value, p.valueIsEncoded), overhead));
    });
    return size;
}

void appendEncodedOrAsIs(std::string& out, std::string_view text, bool encoded) {
    if (encoded) {
        out += text;
    } else {
        appendPercentEncoded(out, text);
    }
}

}  // namespace

std::string authorizationHeaderValue(const ProtocolValues& values, std::string_view signature,
                                     SignatureForm form) {
    const bool signatureIsEncoded = form == SignatureForm::Encoded;
    // name="value" and the ", " before it.
    constexpr std::size_t kEntryOverhead = 5;
    std::size_t capacity = sentSize(values, signature, signatureIsEncoded, kEntryOverhead);
    if (values.realm) {
        // The fixed 12 covers the name "realm", its "=", two quotes and a ", ", which take 10
        // bytes together.
        capacity = checkedSum(capacity, checkedProduct(values.realm->size(), 3) + 12);
    }
    std::string header;
    header.reserve(checkedSum(capacity, kScheme.size()));
    header += kScheme;
    const auto appendEntry = [&header](const SentParameter& p) {
        // A header longer than the scheme already holds an entry, so the first one gets no comma,
        // whether or not there is a realm.
        if (header.size() > kScheme.size()) header += ", ";
        appendEncodedOrAsIs(header, p.name, p.nameIsEncoded);
        header += "=\"";
        appendEncodedOrAsIs(header, p.value, p.valueIsEncoded);
        header += '"';
    };
    if (values.realm) appendEntry(SentParameter{"realm", true, *values.realm, false});
    forEachSentParameter(values, signature, signatureIsEncoded, appendEntry);
    return header;
}

std::string protocolParametersAsPieces(const ProtocolValues& values, std::string_view signature) {
    std::string pieces;
    // The overhead of 2 is the "=" and the "&" of a piece. The signature is expected unencoded
    // here and is encoded on the way, and the realm is not among the pieces.
    pieces.reserve(sentSize(values, signature, false, 2));
    forEachSentParameter(values, signature, false, [&pieces](const SentParameter& p) {
        if (!pieces.empty()) pieces += '&';
        appendEncodedOrAsIs(pieces, p.name, p.nameIsEncoded);
        pieces += '=';
        appendEncodedOrAsIs(pieces, p.value, p.valueIsEncoded);
    });
    return pieces;
}

}  // namespace tqoauth::detail
