// A signed request checked as its provider would, with the base string the check rebuilt.
#ifndef TQOAUTH_TOOLS_REQUESTCHECK_H
#define TQOAUTH_TOOLS_REQUESTCHECK_H

#include <tqoauth/tqoauth.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace tqoauth::cli {

struct CheckSettings {
    TQSecretLookup lookup;
    TQParameterNormalization normalization = TQParameterNormalizationRFC5849;
    std::int64_t window = 300;
    std::optional<std::int64_t> now;  // absent: the system clock, read once per check
};

// Verifies requests one after the other, remembering their nonces in memory across checks.
class RequestChecker {
public:
    explicit RequestChecker(CheckSettings settings);

    // The verifier's result; its `baseString` is there whenever the checks got as far as the
    // signature.
    [[nodiscard]] TQVerificationResult check(const URLRequest& request) const;

private:
    CheckSettings _settings;
    std::shared_ptr<TQNonceStore> _nonces;
};

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_REQUESTCHECK_H
