#include <tqoauth/TQRequestVerifier.h>

#include <ctime>
#include <optional>

#include "request/RequestKind.h"
#include "signing/ProtocolNames.h"
#include "signing/SignatureMethods.h"
#include "verify/ClientBaseString.h"
#include "verify/NonceKey.h"
#include "verify/ProtocolFields.h"
#include "verify/ProtocolPlaces.h"
#include "verify/SignatureChecks.h"
#include "verify/TimestampWindow.h"

namespace tqoauth {
namespace {

// The client's secrets into `secrets`, from one lookup for a known client; only a refusal of
// consumer and token together asks again for the consumer alone, to tell which of them is
// unknown.
TQVerification lookUpSecrets(const TQSecretLookup& lookup, const detail::ProtocolFields& fields,
                             std::optional<TQVerifierSecrets>& secrets) {
    const std::optional<std::string_view>& token = fields.token;
    secrets = lookup(*fields.consumer, token ? TextView(*token) : std::nullopt);
    if (secrets) return TQVerification::Accepted;
    if (!token || !lookup(*fields.consumer, std::nullopt)) return TQVerification::UnknownConsumer;
    return TQVerification::UnknownToken;
}

// The timestamp sent, in `sent`, within `window` seconds of `now`; Accepted without one.
TQVerification checkTimestamp(const detail::ProtocolFields& fields, std::int64_t now,
                              std::int64_t window, std::optional<std::int64_t>& sent) {
    if (!fields.timestamp) return TQVerification::Accepted;
    sent = detail::parseTimestamp(*fields.timestamp);
    if (!sent || !detail::isWithinWindow(*sent, now, window)) {
        return TQVerification::StaleTimestamp;
    }
    return TQVerification::Accepted;
}

// Remembers the nonce sent (none to remember without a nonce or a store). The store expires
// entries by the verifier's clock, each when its timestamp (`now` without one) leaves the window.
TQVerification rememberNonce(TQNonceStore* nonces, const detail::ProtocolFields& fields,
                             std::optional<std::int64_t> sent, std::int64_t now,
                             std::int64_t window) {
    if (!fields.nonce || nonces == nullptr) return TQVerification::Accepted;
    const detail::NonceKey key(*fields.consumer, fields.token,
                               fields.timestamp.value_or(std::string_view()), *fields.nonce);
    const std::int64_t timestamp = sent ? *sent : now;
    const std::optional<bool> inserted =
        key.view().empty() ? std::nullopt
                           : nonces
                                 ->remember({key.view(), *fields.consumer, timestamp,
                                             detail::secondsAfter(timestamp, window), now})
                                 .inserted;
    if (!inserted) return TQVerification::NonceStoreUnavailable;
    return *inserted ? TQVerification::Accepted : TQVerification::ReplayedNonce;
}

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
    const detail::RequestKind kind = detail::classifyRequest(request);
    detail::ProtocolPlaces places;
    detail::ProtocolPairs* const protocol = detail::findProtocolParameters(request, kind, places);
    if (protocol == nullptr) return TQVerification::BadSyntax;
    detail::DecodedPairs& pairs = protocol->pairs;

    const std::optional<detail::ProtocolFields> fields = detail::readProtocolFields(pairs);
    if (!fields || detail::holdsRepeatedName(pairs)) return TQVerification::DuplicateParameter;
    if (const TQVerification missing = detail::checkMandatoryParameters(*fields);
        missing != TQVerification::Accepted) {
        return missing;
    }
    detail::removeSignature(pairs);
    if (fields->version && *fields->version != detail::kVersion) return TQVerification::BadVersion;
    const detail::SignatureMethod* method = detail::findSignatureMethodNamed(*fields->methodName);
    if (method == nullptr) return TQVerification::UnsupportedMethod;

    std::optional<TQVerifierSecrets> secrets;
    if (const TQVerification unknown = lookUpSecrets(_lookup, *fields, secrets);
        unknown != TQVerification::Accepted) {
        return unknown;
    }

    // One reading of the clock for the window and the nonce's expiry.
    const std::int64_t now = _clock();
    std::optional<std::int64_t> sentTime;
    if (const TQVerification stale = checkTimestamp(*fields, now, _window, sentTime);
        stale != TQVerification::Accepted) {
        return stale;
    }

    const detail::ClientBaseString signedText(request, pairs, _normalization, kind);
    if (!detail::signatureHolds(*method, *fields->signature, signedText.parts(), *secrets,
                                _normalization)) {
        return TQVerification::BadSignature;
    }
    if (fields->bodyHash && !detail::bodyHashHolds(*fields->bodyHash, request, kind, *method)) {
        return TQVerification::BadBodyHash;
    }
    return rememberNonce(_nonces.get(), *fields, sentTime, now, _window);
}

}  // namespace tqoauth
