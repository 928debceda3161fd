/*
 * Decides whether a signed request is accepted, by a fixed row of checks in which the first that
 * fails gives the verdict. Both public calls run the same flow; the one that returns a result
 * passes a pointer to it, and a null pointer means that no text is built. The parameters are read
 * and checked for form first, then the secrets are looked up, and the timestamp, signature and
 * body hash are checked with them at hand. The nonce is remembered last, because that step changes
 * the store and must not happen for a request that is refused on other grounds.
 */
#include <tqoauth/TQRequestVerifier.h>

#include <ctime>
#include <optional>

#include "normalize/BaseString.h"
#include "request/RequestKind.h"
#include "request/URLAccess.h"
#include "signing/ProtocolNames.h"
#include "signing/SignatureMethods.h"
#include "verify/ClientBaseString.h"
#include "verify/NonceKey.h"
#include "verify/ProtocolFields.h"
#include "verify/ProtocolPlaces.h"
#include "verify/RefusalDetail.h"
#include "verify/SignatureChecks.h"
#include "verify/TimestampWindow.h"

namespace tqoauth {
namespace {

// The verifier's settings, for the one flow that verify and verifyRequest share.
struct Settings {
    // The references and the pointer borrow from the verifier, so a Settings must not outlive the
    // call it is made for.
    const TQSecretLookup& lookup;
    TQNonceStore* nonces;
    TQParameterNormalization normalization;
    std::int64_t window;
    const std::function<std::int64_t()>& clock;
};

// A refusal with `verdict`, its sentence written by `detail` only when a result is asked for:
// verify builds no text.
template <typename Detail>
TQVerification refuse(TQVerificationResult* result, TQVerification verdict, Detail&& detail) {
    // `detail` runs before this returns, so the callers' lambdas can capture their locals by
    // reference.
    if (result != nullptr) result->detail = detail();
    return verdict;
}

// The protocol parameters as sent, into the result.
void fillFields(TQVerificationResult& result, const detail::ProtocolFields& fields) {
    // An absent parameter becomes empty text here; only the token keeps absent and empty apart.
    const auto text = [](std::optional<std::string_view> value) {
        return std::string(value.value_or(std::string_view()));
    };
    result.consumerKey = text(fields.consumer);
    if (fields.token) result.token = std::string(*fields.token);
    result.nonce = text(fields.nonce);
    result.signatureMethod = text(fields.methodName);
    if (fields.timestamp) {
        // A timestamp that is no number, such as "12a", is reported as 0; the check of the window
        // reads the text again and refuses it.
        result.timestamp = detail::parseTimestamp(*fields.timestamp).value_or(0);
    }
}

// The client's secrets into `secrets`, from one lookup for a known client; only a refusal of
// consumer and token together asks again for the consumer alone, to tell which of them is
// unknown.
TQVerification lookUpSecrets(const TQSecretLookup& lookup, const detail::ProtocolFields& fields,
                             std::optional<TQVerifierSecrets>& secrets) {
    // The consumer is dereferenced below, so the mandatory parameters must have been checked
    // before this is called.
    const std::optional<std::string_view>& token = fields.token;
    secrets = lookup(*fields.consumer, token ? TextView(*token) : std::nullopt);
    if (secrets) return TQVerification::Accepted;
    if (!token || !lookup(*fields.consumer, std::nullopt)) return TQVerification::UnknownConsumer;
    return TQVerification::UnknownToken;
}

// The timestamp sent, in `sent`, within `window` seconds of `now`; Accepted without one.
TQVerification checkTimestamp(const detail::ProtocolFields& fields, std::int64_t now,
                              std::int64_t window, std::optional<std::int64_t>& sent,
                              TQVerificationResult* result) {
    // `sent` stays empty here, which later makes the nonce's expiry count from `now`.
    if (!fields.timestamp) return TQVerification::Accepted;
    sent = detail::parseTimestamp(*fields.timestamp);
    // Both ends belong to the window: with `now` 1000 and a window of 300, 700 and 1300 pass while
    // 699 and 1301 are stale.
    if (!sent || !detail::isWithinWindow(*sent, now, window)) {
        return refuse(result, TQVerification::StaleTimestamp,
                      [&] { return detail::staleDetail(*fields.timestamp, sent, now, window); });
    }
    return TQVerification::Accepted;
}

// Whether the request's URL gives a base string URI: a scheme and a host.
bool isAbsolute(const std::optional<URL>& url) {
    return url && detail::URLAccess::hasSchemeAndHost(*url);
}

// Remembers the nonce sent (none to remember without a nonce or a store). The store expires
// entries by the verifier's clock, each when its timestamp (`now` without one) leaves the window.
TQVerification rememberNonce(TQNonceStore* nonces, const detail::ProtocolFields& fields,
                             std::optional<std::int64_t> sent, std::int64_t now,
                             std::int64_t window, TQVerificationResult* result) {
    if (!fields.nonce || nonces == nullptr) return TQVerification::Accepted;
    // The timestamp goes into the key as the text that was sent, not as the parsed number.
    const detail::NonceKey key(*fields.consumer, fields.token,
                               fields.timestamp.value_or(std::string_view()), *fields.nonce);
    const std::int64_t timestamp = sent ? *sent : now;
    // A key that could not be made skips the store and takes the same path as a store that gave no
    // answer. Otherwise the entry has to last as long as its timestamp can pass: with a window of
    // 300, a timestamp of 1300 received at 1000 is kept until 1600, twice the window from now.
    const TQNonceAnswer answer =
        key.view().empty() ? TQNonceAnswer{}
                           : nonces->remember({key.view(), *fields.consumer, timestamp,
                                               detail::secondsAfter(timestamp, window), now});
    // `inserted` has three states: absent when the store could not answer, false when the nonce
    // was there already, true when it is new. A store that fails therefore refuses the request
    // rather than letting a possible replay through.
    if (!answer.inserted) {
        return refuse(result, TQVerification::NonceStoreUnavailable,
                      [&] { return detail::storeDetail(answer.failure, !key.view().empty()); });
    }
    if (!*answer.inserted) {
        return refuse(result, TQVerification::ReplayedNonce,
                      [&] { return detail::replayDetail(fields); });
    }
    return TQVerification::Accepted;
}

// The checks, in order; `result`, when given, takes the parameters read and the sentence of a
// refusal.
TQVerification verifyWith(const Settings& settings, const URLRequest& request,
                          TQVerificationResult* result) {
    const detail::RequestKind kind = detail::classifyRequest(request);
    detail::ProtocolPlaces places;
    detail::ProtocolPairs* const protocol = detail::findProtocolParameters(request, kind, places);
    // Set before the first refusal, so that even a request with bad syntax reports the realm its
    // header named.
    if (result != nullptr && places.header.realm) result->realm = std::string(*places.header.realm);
    if (protocol == nullptr) {
        return refuse(result, TQVerification::BadSyntax,
                      [&] { return detail::unreadableDetail(places); });
    }
    detail::DecodedPairs& pairs = protocol->pairs;
    // An OAuth header without parameters is not turned away here: it goes on to the later checks,
    // since the client did try to sign in.
    if (pairs.empty() && !places.headerIsOAuth) {
        return refuse(result, TQVerification::NoCredentials, [] {
            return std::string(
                "the request carries no OAuth protocol parameters (no Authorization header of "
                "the OAuth scheme, no oauth_ parameter in the query or a form body)");
        });
    }

    // Repeated names are refused before any value is used, as it would be unclear which of them
    // counts.
    const std::optional<detail::ProtocolFields> fields = detail::readProtocolFields(pairs);
    if (!fields || detail::holdsRepeatedName(pairs)) {
        return refuse(result, TQVerification::DuplicateParameter,
                      [&] { return detail::duplicateDetail(pairs); });
    }
    // From here on a refusal carries the parameters read; the refusals above leave them unset in
    // the result.
    if (result != nullptr) fillFields(*result, *fields);
    // Past this check the consumer key, method name and signature can be dereferenced, and only
    // PLAINTEXT may still lack a timestamp or nonce.
    if (const TQVerification missing = detail::checkMandatoryParameters(*fields);
        missing != TQVerification::Accepted) {
        return refuse(result, missing, [&] { return detail::missingDetail(*fields); });
    }
    // A signature cannot cover itself, so it leaves the pairs before they go into the base string;
    // `fields` still gives its value for the comparison.
    detail::removeSignature(pairs);
    // The version is optional: a request without one passes.
    if (fields->version && *fields->version != detail::kVersion) {
        return refuse(result, TQVerification::BadVersion,
                      [&] { return detail::versionDetail(*fields->version); });
    }
    // Looked up before the secrets, so a method that is not supported costs no call of the lookup.
    const detail::SignatureMethod* method = detail::findSignatureMethodNamed(*fields->methodName);
    if (method == nullptr) {
        return refuse(result, TQVerification::UnsupportedMethod,
                      [&] { return detail::methodDetail(*fields->methodName); });
    }

    std::optional<TQVerifierSecrets> secrets;
    if (const TQVerification unknown = lookUpSecrets(settings.lookup, *fields, secrets);
        unknown != TQVerification::Accepted) {
        return refuse(result, unknown, [&] { return detail::unknownDetail(unknown, *fields); });
    }

    // One reading of the clock for the window and the nonce's expiry.
    const std::int64_t now = settings.clock();
    std::optional<std::int64_t> sentTime;
    // checkTimestamp has already written the sentence of its refusal, so the verdict is returned
    // as it is.
    if (const TQVerification stale =
            checkTimestamp(*fields, now, settings.window, sentTime, result);
        stale != TQVerification::Accepted) {
        return stale;
    }

    // A target alone ("/photos?a=1", as servers hand it over) gives no base string the client
    // could have signed: the server has to say where the request was sent.
    if (!isAbsolute(request.url())) {
        return refuse(result, TQVerification::BadSyntax,
                      [&] { return detail::notAbsoluteDetail(request.url()); });
    }
    const detail::ClientBaseString signedText(request, pairs, settings.normalization, kind);
    // Stored before the signature is compared, so that a bad signature comes with the base string
    // the server computed, to set beside the client's.
    if (result != nullptr) result->baseString = detail::signatureBaseString(signedText.parts());
    // Stays empty when a digest was computed and did not match, which lets the sentence tell a
    // mismatch from a failed computation.
    std::string failure;
    if (!detail::signatureHolds(*method, *fields->signature, signedText.parts(), *secrets,
                                settings.normalization, result != nullptr ? &failure : nullptr)) {
        return refuse(result, TQVerification::BadSignature,
                      [&] { return detail::signatureDetail(*method, *fields, *secrets, failure); });
    }
    // The hash is itself a signed parameter, so it means something only once the signature holds.
    // A request that sends none is not refused for it.
    if (fields->bodyHash && !detail::bodyHashHolds(*fields->bodyHash, request, kind, *method,
                                                   result != nullptr ? &failure : nullptr)) {
        return refuse(result, TQVerification::BadBodyHash, [&] {
            return detail::bodyHashDetail(*method, *fields->bodyHash, kind.form,
                                          request.body() ? request.body()->size() : 0, failure);
        });
    }
    // Were the nonce remembered earlier, a request with a wrong signature would use it up, and the
    // client's genuine request would then be refused as a replay.
    return rememberNonce(settings.nonces, *fields, sentTime, now, settings.window, result);
}

}  // namespace

// The views point at string literals and stay valid for the whole run. The switch has no default,
// so a compiler that warns about unhandled enumerators points out a verdict added without a text.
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
        case TQVerification::NoCredentials:
            return "no credentials";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

// A null store is allowed: nonces are then not remembered, and replays go unnoticed within the
// window. The clock set here reads the system time in whole seconds, the unit of the window.
TQRequestVerifier::TQRequestVerifier(TQSecretLookup lookup, std::shared_ptr<TQNonceStore> nonces)
    : _lookup(std::move(lookup)),
      _nonces(std::move(nonces)),
      _clock([] { return static_cast<std::int64_t>(std::time(nullptr)); }) {}

TQVerification TQRequestVerifier::verify(const URLRequest& request) const {
    return verifyWith({_lookup, _nonces.get(), _normalization, _window, _clock}, request, nullptr);
}

// The verdict is assigned after the flow has filled the other members, so it joins them in the
// same object.
TQVerificationResult TQRequestVerifier::verifyRequest(const URLRequest& request) const {
    TQVerificationResult result;
    result.verdict =
        verifyWith({_lookup, _nonces.get(), _normalization, _window, _clock}, request, &result);
    return result;
}

}  // namespace tqoauth
