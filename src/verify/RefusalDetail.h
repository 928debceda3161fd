// The sentences a verification's result gives for its refusals: the facts a server's log needs,
// never a secret. Client texts in them are quoted with appendQuoted.
#ifndef TQOAUTH_SRC_VERIFY_REFUSALDETAIL_H
#define TQOAUTH_SRC_VERIFY_REFUSALDETAIL_H

#include <tqoauth/TQRequestVerifier.h>
#include <tqoauth/URLRequest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "normalize/DecodedParameters.h"
#include "signing/SignatureMethods.h"
#include "verify/ProtocolFields.h"
#include "verify/ProtocolPlaces.h"

namespace tqoauth::detail {

// Why the protocol parameters could not be read: a malformed header, or several places.
[[nodiscard]] std::string unreadableDetail(const ProtocolPlaces& places);

// Which name stands more than once among `pairs`, and how often.
[[nodiscard]] std::string duplicateDetail(const DecodedPairs& pairs);

// Which required parameter `fields` lacks first: consumer key, signature method, signature, then
// the timestamp and nonce that every method but PLAINTEXT requires.
[[nodiscard]] std::string missingDetail(const ProtocolFields& fields);

[[nodiscard]] std::string versionDetail(std::string_view version);
[[nodiscard]] std::string methodDetail(std::string_view methodName);
[[nodiscard]] std::string unknownDetail(TQVerification verdict, const ProtocolFields& fields);

// A timestamp that is no number (`sent` absent), or `sent` outside `window` seconds of `now`.
[[nodiscard]] std::string staleDetail(std::string_view text, std::optional<std::int64_t> sent,
                                      std::int64_t now, std::int64_t window);

// A URL that gives no base string URI: none, or one without a scheme or a host.
[[nodiscard]] std::string notAbsoluteDetail(const std::optional<URL>& url);

// A signature that does not hold: which method, which secrets the lookup gave or did not give
// (by name, never by value), or why the digest could not be computed (`failure`).
[[nodiscard]] std::string signatureDetail(const SignatureMethod& method,
                                          const ProtocolFields& fields,
                                          const TQVerifierSecrets& secrets,
                                          std::string_view failure);

// A body hash that does not hold: on a form, or no digest of the body's `bodySize` bytes.
[[nodiscard]] std::string bodyHashDetail(const SignatureMethod& method, std::string_view sent,
                                         bool form, std::size_t bodySize, std::string_view failure);

// A nonce seen before, with what it was remembered under.
[[nodiscard]] std::string replayDetail(const ProtocolFields& fields);

// A store that could not answer, in its own words (`failure`), or a key that could not be made.
[[nodiscard]] std::string storeDetail(std::string_view failure, bool keyMade);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_REFUSALDETAIL_H
