// Signs the OAuth Core 1.0 Appendix A.5 photos request and prints its Authorization header.
#include <tqoauth/tqoauth.h>

#include <iostream>

int main() {
    auto credential = std::make_shared<tqoauth::TQCredential>();
    credential->setConsumerKey("dpf43f3p2l4k3l03");
    credential->setConsumerSecret("kd94hf93k423kf44");
    credential->setOauthToken("nnch734d00sl2jdk");
    credential->setOauthTokenSecret("pfkkdhi9sl3r4s00");
    const tqoauth::TQURLRequestSigner signer(credential);

    tqoauth::URLRequest request(
        tqoauth::URL::parse("http://photos.example.net/photos?file=vacation.jpg&size=original"));

    // A real client calls signer.signedURLRequestWithRequest(request), which picks a fresh
    // nonce and the current time; the published example fixes both.
    const tqoauth::TQSigningResult result =
        signer.signingResultForRequest(request, std::nullopt, 1191242096, "kllo9940pd9333jh");
    std::cout << "Authorization: " << *result.request->headerField("Authorization") << '\n';
    return 0;
}
