#include <tqoauth/TQCredential.h>

namespace tqoauth {

// RFC 5849 section 3.4.2 would percent-encode both secrets; they are joined unchanged here,
// which is what the servers this library signs for expect.
Text TQCredential::signingKey() const {
    if (!_consumerSecret) return std::nullopt;
    std::string key;
    key.reserve(_consumerSecret->size() + 1 + (_oauthTokenSecret ? _oauthTokenSecret->size() : 0));
    key += *_consumerSecret;
    key += '&';
    if (_oauthTokenSecret) key += *_oauthTokenSecret;
    return key;
}

}  // namespace tqoauth
