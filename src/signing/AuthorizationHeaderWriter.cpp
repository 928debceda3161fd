/*
 * Turns protocol values into an "Authorization" header value or into "&"-joined pieces. Both forms
 * walk the parameters through forEachSentParameter(), first to bound the size and then to write.
 * The header is written through a raw pointer into a buffer of that size, so the bound must cover
 * every byte written; the pieces are appended to a string, where it only saves reallocations.
 */
#include "signing/AuthorizationHeaderWriter.h"

#include <tqoauth/TQURLRequestSigner.h>

#include <algorithm>

#include "primitives/PercentEncoding.h"
#include "primitives/SizeArithmetic.h"
#include "signing/ProtocolNames.h"

namespace tqoauth::detail {
namespace {

constexpr std::string_view kScheme = "OAuth ";

// A parameter as sent: the signer's own names need no encoding, the additional ones may.
struct SentParameter {
    // A true flag means that the text is copied unchanged and counted at its own size, so it must
    // hold nothing that needs escaping.
    std::string_view name;
    bool nameIsEncoded;
    std::string_view value;
    bool valueIsEncoded;
};

// Calls `visit` with each parameter that is sent, in the order sent. The method's name, the
// timestamp's digits and the version are their own encoding.
template <typename Visit>
void forEachSentParameter(const ProtocolValues& values, std::string_view signature,
                          bool signatureIsEncoded, Visit visit) {
    // A parameter added to this walk is counted and written alike, which keeps the header's buffer
    // large enough. The order here is the order on the wire.
    visit(SentParameter{detail::kNonceName, true, values.nonce, false});
    visit(SentParameter{detail::kSignatureMethodName, true, values.signatureMethodName, true});
    visit(SentParameter{detail::kTimestampName, true, values.timestamp, true});
    visit(SentParameter{detail::kConsumerKeyName, true, values.consumerKey, false});
    if (values.token) visit(SentParameter{detail::kTokenName, true, *values.token, false});
    visit(SentParameter{detail::kSignatureName, true, signature, signatureIsEncoded});
    if (values.includesVersion)
        visit(SentParameter{detail::kVersionName, true, detail::kVersion, true});
    if (values.additional == nullptr) return;
    // The caller's own parameters come last, with names encoded as well as values, since nothing
    // here vouches for their characters.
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
        // An additional a="b c" is bounded by 3 + 9 + 5 = 17 bytes in a header, of which `,
        // a="b%20c"` uses 11.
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

// Returns the position after the last byte written, so that calls can be chained; the caller must
// have made room beforehand.
char* writeText(char* out, std::string_view text) {
    return std::copy(text.begin(), text.end(), out);
}

char* writeEncodedOrAsIs(char* out, std::string_view text, bool encoded) {
    return encoded ? writeText(out, text) : writePercentEncoded(out, text);
}

}  // namespace

std::string authorizationHeaderValue(const ProtocolValues& values, std::string_view signature,
                                     SignatureForm form) {
    const bool signatureIsEncoded = form == SignatureForm::Encoded;
    // name="value" and the ", " before it.
    constexpr std::size_t kEntryOverhead = 5;
    std::size_t capacity = sentSize(values, signature, signatureIsEncoded, kEntryOverhead);
    if (values.realm) {
        // The name "realm", "=", two quotes and ", " take 10 bytes, within the fixed 12. The realm
        // needs its own sum because the shared walk does not visit it.
        capacity = checkedSum(capacity, checkedProduct(values.realm->size(), 3) + 12);
    }
    // Written in place into room for the longest value, then cut to what was written.
    std::string header(checkedSum(capacity, kScheme.size() + kPercentEncodingSlack), '\0');
    // `start` stays fixed while `out` moves on. The string must not grow or be reassigned before
    // the final resize(), as that could move the buffer away from both pointers.
    char* const start = header.data();
    char* out = writeText(start, kScheme);
    const auto writeEntry = [&out, start](const SentParameter& p) {
        // More than the scheme's own length written means that an entry is already there, so only
        // later entries get ", " in front.
        if (static_cast<std::size_t>(out - start) > kScheme.size()) out = writeText(out, ", ");
        out = writeEncodedOrAsIs(out, p.name, p.nameIsEncoded);
        out = writeText(out, "=\"");
        out = writeEncodedOrAsIs(out, p.value, p.valueIsEncoded);
        *out++ = '"';
    };
    if (values.realm) writeEntry(SentParameter{"realm", true, *values.realm, false});
    forEachSentParameter(values, signature, signatureIsEncoded, writeEntry);
    // Drops the unused zero bytes after the last quote; without this cut they would be part of the
    // header value.
    header.resize(static_cast<std::size_t>(out - start));
    return header;
}

std::string protocolParametersAsPieces(const ProtocolValues& values, std::string_view signature) {
    std::string pieces;
    // Each piece adds "=" and at most one "&", hence the overhead of 2. Appending lets the string
    // grow by itself, unlike the header's buffer.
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
