/*
 * Builds a new verifier from the stored settings for each request, while the nonce store made in
 * the constructor is shared by them all, so a checker must outlive a series of checks.
 */
#include "RequestCheck.h"

#include <string>
#include <utility>

namespace tqoauth::cli {

RequestChecker::RequestChecker(CheckSettings settings)
    : _settings(std::move(settings)), _nonces(makeMemoryNonceStore()) {}

TQVerificationResult RequestChecker::check(const URLRequest& request) const {
    TQRequestVerifier verifier(_settings.lookup, _nonces);
    verifier.setParameterNormalization(_settings.normalization);
    verifier.setTimestampWindow(_settings.window);
    if (_settings.now) verifier.setClock([now = *_settings.now] { return now; });
    return verifier.verifyRequest(request);
}

}  // namespace tqoauth::cli
