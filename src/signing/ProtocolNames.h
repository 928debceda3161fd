// The names of the protocol parameters, known when compiling, so that comparing a text with one
// is a few inline instructions. The library's public constants are these.
#ifndef TQOAUTH_SRC_SIGNING_PROTOCOLNAMES_H
#define TQOAUTH_SRC_SIGNING_PROTOCOLNAMES_H

#include <string_view>

namespace tqoauth::detail {

inline constexpr std::string_view kConsumerKeyName = "oauth_consumer_key";
inline constexpr std::string_view kSignatureMethodName = "oauth_signature_method";
inline constexpr std::string_view kTimestampName = "oauth_timestamp";
inline constexpr std::string_view kNonceName = "oauth_nonce";
inline constexpr std::string_view kVersionName = "oauth_version";
inline constexpr std::string_view kTokenName = "oauth_token";
inline constexpr std::string_view kSignatureName = "oauth_signature";
inline constexpr std::string_view kBodyHashName = "oauth_body_hash";
// The only oauth_version there is.
inline constexpr std::string_view kVersion = "1.0";

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_PROTOCOLNAMES_H
