#include <tqoauth/TQURLEncode.h>
#include <tqoauth/TQURLRequestSigner.h>

#include <algorithm>
#include <array>

#include "primitives/Crypto.h"
#include "primitives/PercentEncoding.h"
#include "primitives/Utf8.h"
#include "signing/ApplicationID.h"
#include "signing/Ascii.h"
#include "signing/AuthorizationHeader.h"
#include "signing/BaseString.h"
#include "signing/Nonce.h"
#include "signing/OptionalText.h"
#include "signing/Parameters.h"
#include "signing/ProtocolValues.h"
#include "signing/RequestKind.h"
#include "signing/Rfc5849.h"
#include "signing/Timestamp.h"
#include "signing/URLAccess.h"

namespace tqoauth {
namespace {

// Collects the pieces that enter the signature (RFC 5849 section 3.4.1.3): the protocol
// parameters and the query for query-mode methods; for body-mode methods the form body, the
// protocol parameters, and then the query pieces not yet in the list. The order does not
// change the sorted result; putting a request's own pieces first keeps a body that is
// already sorted from giving the sort its worst pivots.
void collectPieces(detail::Pieces& pieces, const detail::ProtocolParameters& protocol,
                   const URLRequest& request, const URL* url, bool bodyMode) {
    const auto appendProtocol = [&] {
        for (std::size_t i = 0; i < protocol.size(); ++i) pieces.push_back(protocol[i]);
    };
    const auto query = url ? detail::URLAccess::query(*url) : std::nullopt;
    if (!bodyMode) {
        pieces.reserve(
            protocol.size() + 1 +
            (query ? static_cast<std::size_t>(std::count(query->begin(), query->end(), '&')) : 0));
        if (query) detail::appendPieces(pieces, *query);
        appendProtocol();
        return;
    }
    if (detail::carriesFormBody(request)) {
        const std::string_view body = detail::viewOrEmpty(request.body());
        if (!body.empty() && detail::isValidUtf8(body)) detail::appendPieces(pieces, body);
    }
    appendProtocol();
    if (query && !query->empty()) detail::appendNewPieces(pieces, *query);
}

// An HMAC-SHA1 signature in Base64 and percent-encoded, as the header carries it.
struct HmacSignature {
    std::array<char, detail::kSha1Base64Size + 1> base64;
    std::array<char, 3 * detail::kSha1Base64Size + detail::kPercentEncodingSlack> encoded;
    std::size_t encodedSize;

    explicit HmacSignature(const detail::Sha1Digest& digest) {
        detail::writeBase64(base64.data(), digest.data(), digest.size());
        encodedSize = static_cast<std::size_t>(detail::writePercentEncoded(encoded.data(), text()) -
                                               encoded.data());
    }
    [[nodiscard]] std::string_view text() const {
        return std::string_view(base64.data(), detail::kSha1Base64Size);
    }
    [[nodiscard]] std::string_view encodedText() const {
        return std::string_view(encoded.data(), encodedSize);
    }
};

// What one signing path produced: the signature for the header and, when asked for, the texts
// that led to it.
struct SignatureTexts {
    Text normalizedParameters;
    Text baseString;
    Text signature;
    std::optional<HmacSignature> hmacSignature;  // the fast path's, on the stack
    Text encodedSignature;                       // every other path's

    [[nodiscard]] std::string_view headerSignature() const {
        return hmacSignature ? hmacSignature->encodedText() : detail::viewOrEmpty(encodedSignature);
    }
};

// Signs as RFC 5849 sections 3.4.1 to 3.4.4 state: the query, and the body whenever the content
// type is a form and the request is not multipart, decoded and re-encoded pair by pair; the
// method in upper case; the normalized base URI; the secrets encoded in the key.
SignatureTexts signRfc5849(const URLRequest& request, const detail::ProtocolParameters& protocol,
                           const URL* url, bool multipart, OAuthSigner signatureMethod,
                           const TQCredential& credential) {
    std::vector<detail::EncodedPair> pairs;
    if (url) {
        if (const auto query = detail::URLAccess::query(*url))
            detail::appendRfc5849Pairs(pairs, *query);
    }
    if (!multipart && detail::isFormContentType(request.headerField("Content-Type")) &&
        request.body()) {
        detail::appendRfc5849Pairs(pairs, *request.body());
    }
    for (std::size_t i = 0; i < protocol.size(); ++i) {
        const std::string_view parameter = protocol[i];
        const std::size_t equals = parameter.find('=');
        detail::appendRfc5849Pair(pairs, parameter.substr(0, equals), parameter.substr(equals + 1));
    }

    SignatureTexts texts;
    texts.normalizedParameters = detail::rfc5849NormalizedParameters(pairs);
    std::string method = request.method();
    for (char& c : method) c = detail::asciiUpper(c);
    const std::string baseURI = url ? detail::rfc5849BaseStringURI(*url) : std::string();
    const detail::Pieces pieces{*texts.normalizedParameters};
    texts.baseString = detail::signatureBaseString({*urlEncodedString(method), baseURI, pieces});
    if (signatureMethod) {
        texts.signature = signatureMethod(*texts.baseString, detail::rfc5849SigningKey(credential));
    }
    texts.encodedSignature = urlEncodedString(texts.signature);
    return texts;
}

// Signs as this library always has: pieces as written, sorted whole, the base URL as written.
// HMAC-SHA1 streams the base string into the MAC; the texts are built only when asked for.
SignatureTexts signLegacy(const URLRequest& request, const detail::ProtocolParameters& protocol,
                          const URL* url, bool multipart, OAuthSigner signatureMethod,
                          const Text& key, bool keepTexts) {
    const bool bodyMode = !multipart && detail::isBodyMethod(request.method());
    detail::Pieces pieces;
    collectPieces(pieces, protocol, request, url, bodyMode);
    detail::sortPieces(pieces);

    const detail::BaseStringParts parts{request.method(),
                                        url ? detail::baseURL(*url) : std::string_view(), pieces};
    const bool streamsHmac = signatureMethod == &TQHMAC_SHA1Signer::signatureForText;
    SignatureTexts texts;
    if (keepTexts) texts.normalizedParameters = detail::joinedPieces(pieces);
    if (keepTexts || !streamsHmac) texts.baseString = detail::signatureBaseString(parts);
    if (streamsHmac) {
        // Same result as TQHMAC_SHA1Signer over the base string, without building it.
        texts.hmacSignature.emplace(detail::hmacSha1OfBaseString(detail::viewOrEmpty(key), parts));
        if (keepTexts) texts.signature = std::string(texts.hmacSignature->text());
    } else if (signatureMethod) {
        texts.signature = signatureMethod(texts.baseString, key);
        texts.encodedSignature = urlEncodedString(texts.signature);
    }
    return texts;
}

}  // namespace

TQSigningResult TQURLRequestSigner::signRequest(const URLRequest& request, TextView applicationID,
                                                std::optional<Date> timestamp,
                                                std::string_view nonce, bool keepTexts) const {
    const bool multipart = detail::isMultipartContentType(request.headerField("Content-Type"));

    // The copy handed back is also what is signed: its body and URL are read in place.
    URLRequest result = request;
    if (applicationID) detail::appendApplicationID(result, *applicationID, multipart);

    const std::string timestampText = detail::timestampText(timestamp);
    const detail::ProtocolValues values =
        detail::protocolValues(credential(), signatureMethod(), nonce, timestampText, realm());
    const detail::ProtocolParameters protocol(values);

    // User information never enters the signature; the returned request keeps it.
    const URL* url = result.url() ? &*result.url() : nullptr;
    std::optional<URL> urlWithoutUserInfo;
    if (url && detail::URLAccess::hasUserInfo(*url)) {
        urlWithoutUserInfo = url->withoutUserInfo();
        url = urlWithoutUserInfo ? &*urlWithoutUserInfo : nullptr;
    }

    // The pieces of the legacy path view the result's URL and body: the texts are complete
    // before the result moves below.
    SignatureTexts texts =
        parameterNormalization() == TQParameterNormalizationRFC5849
            ? signRfc5849(result, protocol, url, multipart, signer(), credential())
            : signLegacy(result, protocol, url, multipart, signer(), credential().signingKey(),
                         keepTexts);
    result.setHeaderField("Authorization",
                          detail::authorizationHeaderValue(values, texts.headerSignature()));

    TQSigningResult signed_;
    if (keepTexts) {
        signed_.normalizedParameters = std::move(texts.normalizedParameters);
        signed_.signatureBaseString = std::move(texts.baseString);
        signed_.signature = std::move(texts.signature);
    }
    signed_.request = std::move(result);
    return signed_;
}

std::optional<URLRequest> TQURLRequestSigner::applyApplicationID(
    TextView applicationID, const std::optional<URLRequest>& request,
    bool containsMultiPartData) const {
    if (!request) return std::nullopt;
    URLRequest copy = *request;
    if (applicationID) detail::appendApplicationID(copy, *applicationID, containsMultiPartData);
    return copy;
}

std::optional<URLRequest> TQURLRequestSigner::signedURLRequestWithRequest(
    const URLRequest& request, TextView applicationID, std::optional<Date> timestamp) const {
    const std::array<char, detail::kUUIDTextSize> nonce = detail::randomUUID();
    return signRequest(request, applicationID, timestamp,
                       std::string_view(nonce.data(), nonce.size()), false)
        .request;
}

std::optional<URLRequest> TQURLRequestSigner::signedURLRequestWithRequest(
    const std::optional<URLRequest>& request, TextView applicationID,
    std::optional<Date> timestamp) const {
    if (!request) return std::nullopt;
    return signedURLRequestWithRequest(*request, applicationID, timestamp);
}

std::optional<URLRequest> TQURLRequestSigner::signedURLRequestWithRequest(
    const std::optional<URLRequest>& request) const {
    return signedURLRequestWithRequest(request, std::nullopt, std::nullopt);
}

TQSigningResult TQURLRequestSigner::signingResultForRequest(
    const std::optional<URLRequest>& request, TextView applicationID, std::optional<Date> timestamp,
    TextView nonce) const {
    if (!request) return {};
    const std::string freshNonce = nonce ? std::string() : oauthNonce();
    return signRequest(*request, applicationID, timestamp, nonce ? *nonce : freshNonce, true);
}

}  // namespace tqoauth
