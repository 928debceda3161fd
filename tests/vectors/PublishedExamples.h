// Published OAuth 1.0 signing examples, with every value their sources give.
#ifndef TQOAUTH_TESTS_VECTORS_PUBLISHEDEXAMPLES_H
#define TQOAUTH_TESTS_VECTORS_PUBLISHEDEXAMPLES_H

#include <tqoauth/tqoauth.h>

#include "vectors/Credentials.h"

#include <memory>
#include <string>

namespace tqoauth::vectors {

// One signing as constant data: the inputs first, then the base string and signature they must
// give. It is an aggregate filled by position, and most fields are `const char*`, so swapping two
// of them compiles and only shows as a wrong signature.
struct PublishedExample {
    const char* consumerKey;
    const char* consumerSecret;
    const char* token;
    const char* tokenSecret;
    const char* method;
    const char* url;
    const char* formBody;  // nullptr for none
    const char* nonce;
    Date timestamp;
    // Parameters stand here encoded once more as a whole: the form's "Hello%20Ladies" becomes
    // "Hello%2520Ladies", and the "=" and "&" between pairs become %3D and %26.
    const char* baseString;
    // Plain Base64, not percent-encoded as it would be inside an Authorization header.
    const char* signature;

    // Builds a new credential on each call, so a test may change the one it gets. Only `formBody`
    // may be null; the token fields need real strings.
    [[nodiscard]] std::shared_ptr<TQCredential> credential() const {
        return makeCredential(consumerKey, consumerSecret, token, tokenSecret);
    }

    // Carries neither `nonce` nor `timestamp`: the caller must hand both to the signer, or the
    // result will not match `baseString` and `signature`.
    [[nodiscard]] URLRequest request() const {
        URLRequest request(URL::parse(url));
        request.setMethod(method);
        if (formBody != nullptr) {
            // OAuth counts body parameters only under this content type; without it "status" would
            // not belong in the base string.
            request.setHeaderField("Content-Type", "application/x-www-form-urlencoded");
            request.setBody(std::string(formBody));
        }
        return request;
    }
};

// OAuth Core 1.0, Appendix A.5 (the photos request) with the base string of A.5.1 and the
// signature of A.5.2.
inline const PublishedExample kPhotos = {
    "dpf43f3p2l4k3l03",
    "kd94hf93k423kf44",
    "nnch734d00sl2jdk",
    "pfkkdhi9sl3r4s00",
    "GET",
    "http://photos.example.net/photos?file=vacation.jpg&size=original",
    nullptr,
    "kllo9940pd9333jh",
    1191242096,
    "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%"
    "3Ddpf43f3p2l4k3l03%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%"
    "26oauth_timestamp%3D1191242096%26oauth_token%3Dnnch734d00sl2jdk%26oauth_version%3D1.0%"
    "26size%3Doriginal",
    "tR3+Ty81lMeYAr/Fid0kMTYa/WM=",
};

// Twitter developer documentation, "Creating a signature".
inline const PublishedExample kTwitterStatusUpdate = {
    "xvz1evFS4wEEPTGEFPHBog",
    "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw",
    "370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb",
    "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE",
    "POST",
    "https://api.twitter.com/1/statuses/update.json?include_entities=true",
    "status=Hello%20Ladies%20%2B%20Gentlemen%2C%20a%20signed%20OAuth%20request%21",
    "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg",
    1318622958,
    "POST&https%3A%2F%2Fapi.twitter.com%2F1%2Fstatuses%2Fupdate.json&include_entities%3Dtrue%"
    "26oauth_consumer_key%3Dxvz1evFS4wEEPTGEFPHBog%26oauth_nonce%"
    "3DkYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg%26oauth_signature_method%3DHMAC-SHA1%"
    "26oauth_timestamp%3D1318622958%26oauth_token%3D370773112-"
    "GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb%26oauth_version%3D1.0%26status%3DHello%2520Ladies%"
    "2520%252B%2520Gentlemen%252C%2520a%2520signed%2520OAuth%2520request%2521",
    "tnnArxj06cWHq44gCs1OSKk/jLY=",
};

}  // namespace tqoauth::vectors

#endif  // TQOAUTH_TESTS_VECTORS_PUBLISHEDEXAMPLES_H
