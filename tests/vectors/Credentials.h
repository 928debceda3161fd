// The credentials the tests sign with, defined once.
#ifndef TQOAUTH_TESTS_VECTORS_CREDENTIALS_H
#define TQOAUTH_TESTS_VECTORS_CREDENTIALS_H

#include <tqoauth/tqoauth.h>

#include <memory>

namespace tqoauth::vectors {

inline std::shared_ptr<TQCredential> makeCredential(Text consumerKey, Text consumerSecret,
                                                    Text token = std::nullopt,
                                                    Text tokenSecret = std::nullopt) {
    auto credential = std::make_shared<TQCredential>();
    credential->setConsumerKey(std::move(consumerKey));
    credential->setConsumerSecret(std::move(consumerSecret));
    credential->setOauthToken(std::move(token));
    credential->setOauthTokenSecret(std::move(tokenSecret));
    return credential;
}

// OAuth Core 1.0 Appendix A (the photos example).
inline std::shared_ptr<TQCredential> photosCredential() {
    return makeCredential("dpf43f3p2l4k3l03", "kd94hf93k423kf44", "nnch734d00sl2jdk",
                          "pfkkdhi9sl3r4s00");
}

// Short values that keep expected texts readable: "ck" and "cs", with a token "tk" and "ts".
inline std::shared_ptr<TQCredential> shortCredential(bool withToken) {
    return withToken ? makeCredential("ck", "cs", "tk", "ts") : makeCredential("ck", "cs");
}

}  // namespace tqoauth::vectors

#endif  // TQOAUTH_TESTS_VECTORS_CREDENTIALS_H
