// Reading the protocol parameters a verifier checks out of a request's protocol pairs, and the
// checks of those pairs that need no secret: none missing, none named twice.
#ifndef TQOAUTH_SRC_VERIFY_PROTOCOLFIELDS_H
#define TQOAUTH_SRC_VERIFY_PROTOCOLFIELDS_H

#include <tqoauth/TQRequestVerifier.h>

#include <optional>
#include <string_view>

#include "normalize/DecodedParameters.h"

namespace tqoauth::detail {

// The protocol parameters the checks read, each absent when the request does not hold it.
struct ProtocolFields {
    std::optional<std::string_view> consumer;
    std::optional<std::string_view> methodName;
    std::optional<std::string_view> signature;
    std::optional<std::string_view> timestamp;
    std::optional<std::string_view> nonce;
    std::optional<std::string_view> token;
    std::optional<std::string_view> version;
    std::optional<std::string_view> bodyHash;
};

// The fields of `pairs`, in one pass; std::nullopt when one of their names stands twice. Marks
// those names as their own encoding, and the values of the method, the timestamp and the
// version: they are once the later checks hold (a method's name, digits, "1.0"), and a request
// that fails them is never normalized.
[[nodiscard]] std::optional<ProtocolFields> readProtocolFields(DecodedPairs& pairs);

// Whether two of the pairs have one name, where no name of the fields (those marked as their own
// encoding) stands twice.
[[nodiscard]] bool holdsRepeatedName(const DecodedPairs& pairs);

// MissingParameter without consumer key, signature method or signature, or without timestamp or
// nonce for a method other than PLAINTEXT; Accepted otherwise.
[[nodiscard]] TQVerification checkMandatoryParameters(const ProtocolFields& fields);

// What the client signed: every protocol pair but oauth_signature, which is removed.
void removeSignature(DecodedPairs& pairs);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_PROTOCOLFIELDS_H
