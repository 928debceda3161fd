#include <tqoauth/TQURLRequestSigner.h>

namespace tqoauth {

const std::string_view oauth_version = "1.0";
const std::string_view TQConsumerKeyKey = "oauth_consumer_key";
const std::string_view TQSignatureMethodKey = "oauth_signature_method";
const std::string_view TQTimestampKey = "oauth_timestamp";
const std::string_view TQNonceKey = "oauth_nonce";
const std::string_view TQVersionKey = "oauth_version";
const std::string_view TQAuthTokenKey = "oauth_token";
const std::string_view TQSignatureKey = "oauth_signature";

}  // namespace tqoauth
