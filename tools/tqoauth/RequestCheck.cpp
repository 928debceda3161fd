#include "RequestCheck.h"

#include <ctime>
#include <string>
#include <utility>

namespace tqoauth::cli {
namespace {

// The verdicts that come after the signature was checked and held.
bool checkedTheSignature(TQVerification verdict) {
    return verdict == TQVerification::Accepted || verdict == TQVerification::BadBodyHash ||
           verdict == TQVerification::ReplayedNonce ||
           verdict == TQVerification::NonceStoreUnavailable;
}

TQRequestVerifier verifierAt(const CheckSettings& settings, TQSecretLookup lookup,
                             std::shared_ptr<TQNonceStore> nonces, std::int64_t now) {
    TQRequestVerifier verifier(std::move(lookup), std::move(nonces));
    verifier.setParameterNormalization(settings.normalization);
    verifier.setTimestampWindow(settings.window);
    verifier.setClock([now] { return now; });
    return verifier;
}

}  // namespace

RequestChecker::RequestChecker(CheckSettings settings)
    : _settings(std::move(settings)), _nonces(makeMemoryNonceStore()) {}

TQVerificationResult RequestChecker::check(const URLRequest& request) const {
    // One reading of the clock, so that the second pass below meets the same window.
    const std::int64_t now = _settings.now.value_or(static_cast<std::int64_t>(std::time(nullptr)));
    TQVerificationResult result =
        verifierAt(_settings, _settings.lookup, _nonces, now).verifyRequest(request);
    if (!checkedTheSignature(result.verdict)) return result;
    // The verifier hands its base string over only with a bad signature: a second pass with a
    // consumer secret that differs from the one that held, no RSA key and no nonce store stops
    // there, at the same base string.
    const TQSecretLookup& lookup = _settings.lookup;
    const TQSecretLookup otherSecrets =
        [&lookup](std::string_view consumer, TextView token) -> std::optional<TQVerifierSecrets> {
        std::optional<TQVerifierSecrets> secrets = lookup(consumer, token);
        if (!secrets) return secrets;
        return TQVerifierSecrets{secrets->consumerSecret.value_or("") + "-", secrets->tokenSecret,
                                 std::nullopt};
    };
    const TQVerificationResult secondPass =
        verifierAt(_settings, otherSecrets, nullptr, now).verifyRequest(request);
    if (secondPass.verdict == TQVerification::BadSignature) {
        result.baseString = secondPass.baseString;
    }
    return result;
}

}  // namespace tqoauth::cli
