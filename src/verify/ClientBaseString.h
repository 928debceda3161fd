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

// The parts of the base string the client of `request`, of `kind`, signed, collected as the signer
// collects them: the request's own pieces without the protocol parameters (which stand in the query
// or the body when placed there), and `protocol`, the protocol pairs but oauth_signature, as the
// signer adds them (taken over in RFC 5849 mode). The parts point into the request and this
// object, which stays where it is made.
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
