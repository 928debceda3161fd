// The base string a client signed, rebuilt from the request as it came.
#ifndef TQOAUTH_SRC_VERIFY_CLIENTBASESTRING_H
#define TQOAUTH_SRC_VERIFY_CLIENTBASESTRING_H

#include <tqoauth/TQURLRequestSigner.h>
#include <tqoauth/URLRequest.h>

#include <optional>
#include <string>

#include "normalize/BaseString.h"
#include "normalize/DecodedParameters.h"
#include "normalize/Normalization.h"
#include "request/RequestKind.h"

namespace tqoauth::detail {

// The parts of the base string that the client of `request` signed, collected as the signer does.
// The request's own pieces enter without the protocol parameters placed in the query or body.
// Those enter from `protocol`, all but oauth_signature, as the signer adds them.
// The parts point into the request and this object, so the object must not move.
class ClientBaseString {
public:
    ClientBaseString(const URLRequest& request, DecodedPairs& protocol,
                     TQParameterNormalization normalization, RequestKind kind);
    ClientBaseString(const ClientBaseString&) = delete;
    ClientBaseString& operator=(const ClientBaseString&) = delete;

    [[nodiscard]] BaseStringParts parts() const { return _normalized->parts(); }

private:
    std::optional<URL> _withoutUserInfo;
    std::string _protocolText;
    std::optional<NormalizedRequest> _normalized;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_CLIENTBASESTRING_H
