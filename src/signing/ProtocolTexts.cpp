/*
 * Defines the public protocol constants as views of the texts in signing/ProtocolNames.h, which
 * the signer itself uses too, so that both sides share one spelling and no text is copied.
 */
#include <tqoauth/TQURLRequestSigner.h>

#include "signing/ProtocolNames.h"

namespace tqoauth {

const std::string_view oauth_version = detail::kVersion;
const std::string_view TQConsumerKeyKey = detail::kConsumerKeyName;
const std::string_view TQSignatureMethodKey = detail::kSignatureMethodName;
const std::string_view TQTimestampKey = detail::kTimestampName;
const std::string_view TQNonceKey = detail::kNonceName;
const std::string_view TQVersionKey = detail::kVersionName;
const std::string_view TQAuthTokenKey = detail::kTokenName;
const std::string_view TQSignatureKey = detail::kSignatureName;

}  // namespace tqoauth
