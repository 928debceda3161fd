#include <tqoauth/TQRequestVerifier.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "primitives/Ascii.h"
#include "primitives/Base64.h"
#include "primitives/FormDecoding.h"
#include "primitives/Hash.h"
#include "primitives/PercentEncoding.h"
#include "signing/BaseString.h"
#include "signing/BodyPieces.h"
#include "signing/CollectParameters.h"
#include "signing/Normalization.h"
#include "signing/OptionalText.h"
#include "signing/ParameterSources.h"
#include "signing/Parameters.h"
#include "signing/ProtocolNames.h"
#include "signing/RequestKind.h"
#include "signing/SignatureMethods.h"
#include "signing/SigningKey.h"
#include "signing/URLAccess.h"
#include "verify/AuthorizationHeader.h"

namespace tqoauth {
namespace {

using detail::NamedViews;

bool isProtocolName(std::string_view name) { return name.rfind("oauth_", 0) == 0; }

// Whether a form piece's name, decoded, begins with "oauth_". A piece that begins with neither
// "o" nor an escape "%XX" is none ("+" decodes to a space), and nor is one whose first six bytes
// hold no escape and are not "oauth_": that settles nearly every other piece at once; names
// without escapes are read as they are.
bool isProtocolPiece(std::string_view piece) {
    if (piece.empty() || (piece.front() != 'o' && piece.front() != '%')) return false;
    const std::string_view head = piece.substr(0, 6);
    const bool headHoldsEscapes =
        std::any_of(head.begin(), head.end(), [](char c) { return c == '%' || c == '+'; });
    if (!headHoldsEscapes && head != "oauth_") return false;
    const std::string_view name = piece.substr(0, piece.find('='));
    if (!detail::holdsFormEscapes(name)) return isProtocolName(name);
    return isProtocolName(detail::formDecoded(name).value_or(""));
}

// The protocol parameters among the form pieces of `text`, decoded where they hold escapes. The
// other pieces are not kept: what is held for them waits until the consumer is known.
void appendProtocolPairs(NamedViews& parameters, std::string_view text) {
    detail::forEachPiece(text, [&parameters](std::string_view piece) {
        if (!isProtocolPiece(piece)) return;
        const std::size_t equals = piece.find('=');
        const auto read = [&parameters](std::string_view part) -> std::string_view {
            if (!detail::holdsFormEscapes(part)) return part;
            // An escape that cannot be decoded is taken as written, as normalization does.
            return parameters.decoded(part, true).value_or(part);
        };
        const std::string_view name = read(piece.substr(0, equals));
        if (!isProtocolName(name)) return;
        parameters.add(name, read(equals == std::string_view::npos ? std::string_view()
                                                                   : piece.substr(equals + 1)));
    });
}

// The fewest pieces for which appendSignedPieces holds a text's pieces as offsets: never for a
// query beside a form body, which has them; 32 for a query alone, since fewer stay views, which
// the base string merges with the protocol parameters fastest, in room of a few hundred bytes.
constexpr std::size_t kNoOffsets = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kQueryPiecesAsOffsets = 32;

// The form pieces of `text` (a query or a form body) but its protocol parameters, added to
// `collected`: as offsets into `text` when it holds at least `offsetsFrom` and it allows, so that
// short pieces cost eight bytes each, as views otherwise, with room for the protocol parameters
// the legacy normalization adds. Only one text of a request can have its pieces as offsets. The
// empty ones are only counted: returns how many there were.
std::size_t appendSignedPieces(detail::CollectedParameters& collected, std::string_view text,
                               std::size_t offsetsFrom) {
    const std::size_t count = detail::nonEmptyPieceCount(text);
    const bool asOffsets = count >= offsetsFrom && detail::fitsBodyPieces(text);
    if (asOffsets) {
        collected.body = text;
        collected.bodyPieces.reserve(count);
    } else {
        constexpr std::size_t kProtocolPieces = 8;
        collected.pieces.reserve(collected.pieces.size() + count + kProtocolPieces);
    }
    std::size_t empty = 0;
    detail::forEachPiece(text, [&collected, text, asOffsets, &empty](std::string_view piece) {
        if (piece.empty()) {
            ++empty;
        } else if (isProtocolPiece(piece)) {
            return;
        } else if (asOffsets) {
            collected.bodyPieces.push_back({static_cast<std::uint32_t>(piece.data() - text.data()),
                                            static_cast<std::uint32_t>(piece.size())});
        } else {
            collected.pieces.push_back(piece);
        }
    });
    return empty;
}

// The signer's own parameters sign as written; every other one as an encoded pair.
bool isOwnName(std::string_view name) {
    for (const std::string_view own :
         {detail::kConsumerKeyName, detail::kSignatureMethodName, detail::kTimestampName,
          detail::kNonceName, detail::kVersionName, detail::kTokenName}) {
        if (name == own) return true;
    }
    return false;
}

// Digits only, at most 19 of them: std::from_chars refuses a value past the 64-bit range
// rather than overflow, and would take a minus sign, which no timestamp holds.
std::optional<std::int64_t> parseTimestamp(std::string_view text) {
    constexpr std::size_t kMostDigits = 19;
    if (text.empty() || text.size() > kMostDigits || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* const end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, value);
    if (read.ec != std::errc() || read.ptr != end) return std::nullopt;
    return value;
}

// Whether two of the pairs have one name, where no name the verifier knows (those marked as
// their own encoding) stands twice: by comparing each other name with each for the few a request
// usually has, by sorting the names beyond.
bool holdsRepeatedName(const detail::DecodedPairs& pairs) {
    constexpr std::size_t kFewPairs = 16;
    if (pairs.size() <= kFewPairs) {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (pairs[i].nameIsEncoded) continue;
            for (std::size_t j = i + 1; j < pairs.size(); ++j) {
                if (!pairs[j].nameIsEncoded && pairs[i].name == pairs[j].name) return true;
            }
        }
        return false;
    }
    std::vector<std::string_view> names;
    names.reserve(pairs.size());
    for (const detail::DecodedPair& pair : pairs) names.push_back(pair.name);
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

bool equalInConstantTime(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The protocol parameters as the legacy normalization signs them, written to `text` so that they
// cost one allocation: the signer's own as "name=value", every other one encoded. Appends their
// pieces, views into `text`, to `collected`, the encoded ones first, and marks the signer's own.
void appendLegacyProtocolPieces(const NamedViews& protocol, std::string& text,
                                detail::CollectedParameters& collected) {
    std::size_t size = 0;
    for (const detail::DecodedPair& pair : protocol.pairs) {
        size += 3 * (pair.name.size() + pair.value.size()) + 1;
    }
    text.reserve(size);
    std::vector<std::pair<std::size_t, std::size_t>> additional;
    std::vector<std::pair<std::size_t, std::size_t>> own;
    for (const detail::DecodedPair& pair : protocol.pairs) {
        const std::string_view name = pair.name;
        const std::string_view value = pair.value;
        const std::size_t start = text.size();
        if (isOwnName(name)) {
            text += name;
            text += '=';
            text += value;
            own.emplace_back(start, text.size() - start);
        } else {
            detail::appendPercentEncoded(text, name);
            text += '=';
            detail::appendPercentEncoded(text, value);
            additional.emplace_back(start, text.size() - start);
        }
    }
    const std::string_view pieceText = text;
    collected.pieces.reserve(collected.pieces.size() + protocol.pairs.size());
    for (const auto& [start, length] : additional) {
        collected.pieces.push_back(pieceText.substr(start, length));
    }
    collected.protocolBegin = collected.pieces.size();
    for (const auto& [start, length] : own) {
        collected.pieces.push_back(pieceText.substr(start, length));
    }
    collected.protocolEnd = collected.pieces.size();
}

// Calls `check` with the parts of the base string the client signed: the request's own pieces
// without the protocol parameters (which stand in the query or body when placed there), and the
// protocol parameters as the signer adds them (`protocol` holds no oauth_signature; its pairs
// are handed over in RFC 5849 mode).
template <typename Check>
bool withClientBaseString(const URLRequest& request, NamedViews& protocol,
                          TQParameterNormalization normalization, bool multipart, Check check) {
    std::optional<URL> withoutUserInfo;
    const URL* url = request.url() ? &*request.url() : nullptr;
    if (url && detail::URLAccess::hasUserInfo(*url)) {
        withoutUserInfo = url->withoutUserInfo();
        url = withoutUserInfo ? &*withoutUserInfo : nullptr;
    }
    const detail::ParameterSources sources =
        detail::parameterSources(request, normalization, multipart);
    const auto query = url ? detail::URLAccess::query(*url) : std::nullopt;

    const bool wholeQuery = query && sources.query == detail::ParameterSources::Query::All;
    detail::CollectedParameters collected;
    // A form body, when there is one, has its pieces as offsets; a long query's otherwise.
    if (wholeQuery) {
        collected.emptyPieces = appendSignedPieces(
            collected, *query, sources.formBody ? kNoOffsets : kQueryPiecesAsOffsets);
    }
    if (sources.formBody) {
        collected.emptyPieces += appendSignedPieces(collected, *request.body(), 0);
    }

    // RFC 5849 takes the protocol parameters decoded, as they were read.
    const bool decoded = normalization == TQParameterNormalizationRFC5849;
    std::string protocolText;
    if (decoded) {
        collected.protocolBegin = collected.protocolEnd = collected.pieces.size();
    } else {
        appendLegacyProtocolPieces(protocol, protocolText, collected);
    }
    collected.newQueryBegin = collected.pieces.size();
    if (query && sources.query == detail::ParameterSources::Query::NotInBody && !query->empty()) {
        const std::size_t emptyQueryPieces = appendSignedPieces(collected, *query, kNoOffsets);
        if (emptyQueryPieces != 0 && collected.emptyPieces == 0) collected.emptyPieces = 1;
    }
    const detail::NormalizedRequest normalized(
        normalization, request.method(), url, std::move(collected),
        decoded ? std::move(protocol.pairs) : detail::DecodedPairs());
    return check(normalized.parts());
}

bool signatureHolds(const detail::SignatureMethod& method, std::string_view signature,
                    const detail::BaseStringParts& parts, const TQVerifierSecrets& secrets,
                    TQParameterNormalization normalization) {
    using Family = detail::SignatureMethod::Family;
    const detail::SigningKey signingKey(detail::viewOrEmpty(secrets.consumerSecret),
                                        detail::viewOrEmpty(secrets.tokenSecret),
                                        normalization == TQParameterNormalizationRFC5849);
    const std::string_view key = *signingKey.view();
    switch (method.family) {
        case Family::PlainText:
            return equalInConstantTime(signature, key);
        case Family::HMAC: {
            // Streamed into the MAC, as the signer does: the base string is never built.
            std::string failure;
            const std::optional<detail::Digest> digest =
                detail::hmacOfBaseString(*method.digest, key, parts, failure);
            if (!digest) return false;
            char expected[4 * 64 / 3 + 4 + 1];
            const std::size_t size =
                detail::writeBase64(expected, digest->bytes.data(), digest->size);
            return equalInConstantTime(signature, std::string_view(expected, size));
        }
        case Family::RSA: {
            const std::optional<std::string> bytes = detail::decodedBase64(signature);
            return bytes && detail::verifyRSASignature(detail::viewOrEmpty(secrets.rsaPublicKey),
                                                       *method.digest,
                                                       detail::signatureBaseString(parts), *bytes);
        }
    }
    return false;
}

// SHA-1 is accepted for every method (python oauthlib sends it whatever the method), the
// method's own digest too; the length of the Base64 tells them apart.
bool bodyHashHolds(std::string_view sent, const URLRequest& request,
                   const detail::SignatureMethod& method) {
    const std::string_view body = detail::viewOrEmpty(request.body());
    for (const detail::DigestAlgorithm algorithm :
         {detail::DigestAlgorithm::SHA1, method.digest.value_or(detail::DigestAlgorithm::SHA1)}) {
        std::string failure;
        const std::optional<detail::Digest> digest = detail::digestOf(algorithm, body, failure);
        if (!digest) continue;
        std::string expected;
        detail::appendBase64(expected, digest->bytes.data(), digest->size);
        if (expected.size() == sent.size() && equalInConstantTime(sent, expected)) return true;
    }
    return false;
}

// A key of fixed length that no client text can shape: the SHA-256 of the four values, each
// preceded by its length, in hexadecimal.
class NonceKey {
public:
    NonceKey(std::string_view consumer, std::optional<std::string_view> token,
             std::string_view timestamp, std::string_view nonce) {
        // The values are written out once and hashed in one call: on the stack for values of
        // ordinary length.
        const std::optional<std::string_view> parts[] = {consumer, token, timestamp, nonce};
        constexpr std::size_t kLengthDigits = 21;  // a size_t and its mark
        std::size_t size = 0;
        for (const std::optional<std::string_view>& part : parts) {
            size += kLengthDigits + part.value_or(std::string_view()).size();
        }
        char onStack[512];
        std::string onHeap;
        char* const message =
            size <= sizeof onStack ? onStack : (onHeap.resize(size), onHeap.data());
        char* out = message;
        for (const std::optional<std::string_view>& part : parts) {
            const std::string_view text = part.value_or(std::string_view());
            out = std::to_chars(out, out + kLengthDigits, text.size()).ptr;
            *out++ = part ? ':' : '-';
            out = std::copy(text.begin(), text.end(), out);
        }
        std::string failure;
        const std::optional<detail::Digest> result = detail::digestOf(
            detail::DigestAlgorithm::SHA256,
            std::string_view(message, static_cast<std::size_t>(out - message)), failure);
        if (!result) return;
        for (std::size_t i = 0; i < result->size; ++i) {
            std::memcpy(_text.data() + 2 * i, detail::kLowerHexPairs[result->bytes[i]].data(), 2);
        }
        _size = 2 * result->size;
    }
    // Empty when the digest could not be computed.
    [[nodiscard]] std::string_view view() const { return {_text.data(), _size}; }

private:
    std::array<char, 64> _text{};
    std::size_t _size = 0;
};

}  // namespace

std::string_view verificationText(TQVerification verification) {
    switch (verification) {
        case TQVerification::Accepted:
            return "accepted";
        case TQVerification::BadSyntax:
            return "bad syntax";
        case TQVerification::MissingParameter:
            return "missing parameter";
        case TQVerification::DuplicateParameter:
            return "duplicate parameter";
        case TQVerification::UnknownConsumer:
            return "unknown consumer";
        case TQVerification::UnknownToken:
            return "unknown token";
        case TQVerification::UnsupportedMethod:
            return "unsupported method";
        case TQVerification::BadVersion:
            return "bad version";
        case TQVerification::StaleTimestamp:
            return "stale timestamp";
        case TQVerification::ReplayedNonce:
            return "replayed nonce";
        case TQVerification::BadSignature:
            return "bad signature";
        case TQVerification::BadBodyHash:
            return "bad body hash";
        case TQVerification::NonceStoreUnavailable:
            return "nonce store unavailable";
    }
    return "";
}

TQRequestVerifier::TQRequestVerifier(TQSecretLookup lookup, std::shared_ptr<TQNonceStore> nonces)
    : _lookup(std::move(lookup)),
      _nonces(std::move(nonces)),
      _clock([] { return static_cast<std::int64_t>(std::time(nullptr)); }) {}

TQVerification TQRequestVerifier::verify(const URLRequest& request) const {
    // Where the protocol parameters are: the header, the query or a form body, one of them.
    const bool multipart = detail::isMultipartContentType(detail::contentType(request));
    NamedViews inHeader;
    bool headerIsOAuth = false;
    const TextView authorization = detail::headerFieldView(request, "Authorization");
    if (authorization) {
        const std::optional<bool> isOAuth =
            detail::parseAuthorizationHeader(*authorization, inHeader);
        if (!isOAuth) return TQVerification::BadSyntax;
        headerIsOAuth = *isOAuth;
    }
    NamedViews inQuery;
    if (request.url()) {
        if (const auto query = detail::URLAccess::query(*request.url())) {
            appendProtocolPairs(inQuery, *query);
        }
    }
    NamedViews inBody;
    if (!multipart && request.body() && detail::isFormContentType(detail::contentType(request))) {
        appendProtocolPairs(inBody, *request.body());
    }
    const int places = int(headerIsOAuth && !inHeader.pairs.empty()) + int(!inQuery.pairs.empty()) +
                       int(!inBody.pairs.empty());
    if (places > 1) return TQVerification::BadSyntax;
    NamedViews& protocol = !inHeader.pairs.empty()  ? inHeader
                           : !inQuery.pairs.empty() ? inQuery
                                                    : inBody;

    // The parameters the checks read, found in one pass, which also finds those named twice.
    std::optional<std::string_view> consumer, methodName, signature, timestamp, nonce, token,
        version, bodyHash;
    bool repeated = false;
    for (detail::DecodedPair& pair : protocol.pairs) {
        const std::string_view name = pair.name;
        const std::string_view value = pair.value;
        // The protocol names are their own encoding, which spares normalization the check; so
        // are the values of the method, the timestamp and the version once the checks below
        // hold (a method's name, digits, "1.0"), and a request that fails them is never
        // normalized.
        pair.nameIsEncoded = true;
        if (name == detail::kConsumerKeyName) {
            repeated |= consumer.has_value();
            consumer = value;
        } else if (name == detail::kSignatureMethodName) {
            repeated |= methodName.has_value();
            methodName = value;
            pair.valueIsEncoded = true;
        } else if (name == detail::kSignatureName) {
            repeated |= signature.has_value();
            signature = value;
        } else if (name == detail::kTimestampName) {
            repeated |= timestamp.has_value();
            timestamp = value;
            pair.valueIsEncoded = true;
        } else if (name == detail::kNonceName) {
            repeated |= nonce.has_value();
            nonce = value;
        } else if (name == detail::kTokenName) {
            repeated |= token.has_value();
            token = value;
        } else if (name == detail::kVersionName) {
            repeated |= version.has_value();
            version = value;
            pair.valueIsEncoded = true;
        } else if (name == detail::kBodyHashName) {
            repeated |= bodyHash.has_value();
            bodyHash = value;
        } else {
            pair.nameIsEncoded = false;
        }
    }
    if (repeated || holdsRepeatedName(protocol.pairs)) return TQVerification::DuplicateParameter;
    if (!consumer || !methodName || !signature) return TQVerification::MissingParameter;
    // What the client signed holds every protocol parameter but the signature.
    protocol.pairs.erase(std::remove_if(protocol.pairs.begin(), protocol.pairs.end(),
                                        [](const detail::DecodedPair& pair) {
                                            return pair.name == detail::kSignatureName;
                                        }),
                         protocol.pairs.end());
    const bool plainText = *methodName == "PLAINTEXT";
    if (!plainText && (!timestamp || !nonce)) return TQVerification::MissingParameter;
    if (version && *version != detail::kVersion) {
        return TQVerification::BadVersion;
    }
    const detail::SignatureMethod* method = detail::findSignatureMethodNamed(*methodName);
    if (method == nullptr) return TQVerification::UnsupportedMethod;

    // One lookup for a known client; only a refusal of consumer and token together asks again
    // for the consumer alone, to tell which of them is unknown.
    std::optional<TQVerifierSecrets> secrets =
        _lookup(*consumer, token ? TextView(*token) : std::nullopt);
    if (!secrets) {
        if (!token || !_lookup(*consumer, std::nullopt)) return TQVerification::UnknownConsumer;
        return TQVerification::UnknownToken;
    }

    std::optional<std::int64_t> sentTime;
    if (timestamp) {
        sentTime = parseTimestamp(*timestamp);
        const std::int64_t now = _clock();
        if (!sentTime || *sentTime > now + _window || *sentTime < now - _window) {
            return TQVerification::StaleTimestamp;
        }
    }

    const bool signed_ = withClientBaseString(
        request, protocol, _normalization, multipart, [&](const detail::BaseStringParts& parts) {
            return signatureHolds(*method, *signature, parts, *secrets, _normalization);
        });
    if (!signed_) return TQVerification::BadSignature;

    if (bodyHash) {
        if (detail::isFormContentType(detail::contentType(request)) ||
            !bodyHashHolds(*bodyHash, request, *method)) {
            return TQVerification::BadBodyHash;
        }
    }

    if (nonce && _nonces) {
        const NonceKey key(*consumer, token, timestamp.value_or(std::string_view()), *nonce);
        // The store expires entries by this verifier's clock, each when its timestamp leaves
        // the window.
        const std::int64_t now = _clock();
        const std::int64_t expiresAt = (sentTime ? *sentTime : now) + _window;
        const std::optional<bool> inserted =
            key.view().empty()
                ? std::nullopt
                : _nonces->insertIfNewForConsumer(key.view(), expiresAt, *consumer, now);
        if (!inserted) return TQVerification::NonceStoreUnavailable;
        if (!*inserted) return TQVerification::ReplayedNonce;
    }
    return TQVerification::Accepted;
}

}  // namespace tqoauth
