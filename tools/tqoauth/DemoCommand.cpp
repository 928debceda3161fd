/*
 * Signs one fixed photo request with the published example credentials and shows how the signature
 * comes about. addDemoCommand registers the subcommand and hands back a runner; once invoked,
 * runDemo builds the credential, signer and request from the constants, signs, and packs the
 * outcome into a SignedRequest for printSigningSteps. The inputs are printed first, then the
 * steps, then the published signature. Comparing the two signatures decides the exit status, so
 * the demo doubles as a check of the signer.
 */
#include <iostream>

#include "Commands.h"
#include "Errors.h"
#include "Explanation.h"

namespace tqoauth::cli {
namespace {

// OAuth Core 1.0 Appendix A.5: public example values, published with their signature.
constexpr const char* kURL = "http://photos.example.net/photos?file=vacation.jpg&size=original";
constexpr const char* kConsumerKey = "dpf43f3p2l4k3l03";
constexpr const char* kConsumerSecret = "kd24iq12o263ja94";
constexpr const char* kToken = "nnch734d00sl2jdk";
constexpr const char* kTokenSecret = "pfsferu6ol9j7j98";
constexpr const char* kNonce = "kllo9940pd9333jh";
constexpr Date kTimestamp = 1191242096;
constexpr const char* kPublishedSignature = "tR3+Ty81lMeYAr/Fid0kMTYa/WM=";

int runDemo() {
    auto credential = std::make_shared<TQCredential>();
    credential->setConsumerKey(kConsumerKey);
    credential->setConsumerSecret(kConsumerSecret);
    credential->setOauthToken(kToken);
    credential->setOauthTokenSecret(kTokenSecret);
    const TQURLRequestSigner signer(credential);
    const URLRequest request(URL::parse(kURL));
    // Signature method, placement and additional parameters are left at the defaults of
    // SignedRequest, and printSigningSteps reports them from there.
    SignedRequest signed_;
    signed_.credential = credential;
    signed_.normalization = signer.parameterNormalization();
    // The signature covers timestamp and nonce, so both are pinned to the published values; fresh
    // ones would change the signature on every run and the comparison below could not succeed.
    signed_.result = signer.signingResultForRequest(request, std::nullopt, kTimestamp, kNonce);
    const TQSigningResult& result = signed_.result;

    std::cout << "Signing the photos request of OAuth Core 1.0 Appendix A.5 "
                 "(public example credentials).\n\n";
    printLabelled(std::cout, "Request", "GET " + std::string(kURL));
    printLabelled(std::cout, "Consumer key", kConsumerKey);
    printLabelled(std::cout, "Consumer secret", kConsumerSecret);
    printLabelled(std::cout, "Token", kToken);
    printLabelled(std::cout, "Token secret", kTokenSecret);
    printLabelled(std::cout, "Nonce", kNonce);
    printLabelled(std::cout, "Timestamp", signer.timestamp(kTimestamp));
    printLabelled(std::cout, "Signing key", credential->signingKey());
    std::cout << '\n';
    printSigningSteps(std::cout, signed_);
    std::cout << '\n';
    printLabelled(std::cout, "Published signature", kPublishedSignature);
    const bool matches = result.signature == kPublishedSignature;
    std::cout << (matches ? "The signature matches the published one.\n"
                          : "The signature DIFFERS from the published one.\n");
    return matches ? kExitSuccess : kExitHttpFailure;
}

}  // namespace

CommandRunner addDemoCommand(CLI::App& app) {
    app.add_subcommand("demo", "Sign the OAuth Core 1.0 Appendix A.5 example, step by step");
    return [] { return runDemo(); };
}

}  // namespace tqoauth::cli
