// The options that sign and send share, and the signed request they describe.
#ifndef TQOAUTH_TOOLS_REQUESTOPTIONS_H
#define TQOAUTH_TOOLS_REQUESTOPTIONS_H

#include <tqoauth/tqoauth.h>

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "ClockSkew.h"
#include "Credentials.h"
#include "StreamedBody.h"

namespace tqoauth::cli {

struct RequestOptions {
    std::string url;
    std::string method;
    std::vector<std::string> headers;
    std::vector<std::string> data;
    std::vector<std::string> dataURLEncode;
    std::vector<std::string> formParts;  // -F name=value or name=@file: multipart, never signed
    std::string dataBinary;
    std::string applicationID;
    std::string signatureMethod = "HMAC-SHA1";
    std::string timestamp;
    std::int64_t timestampOffset = 0;  // --timestamp-offset: seconds added to the time now
    std::string nonce;
    std::string consumerKey;
    std::string token;
    std::string credentialsFile;
    std::string profile;
    bool rfc5849 = false;  // the default; accepted for scripts that ask for it
    bool legacy = false;
    std::string realm;
    std::string callback;
    std::string verifier;
    std::vector<std::string> oauthParams;
    bool noVersion = false;
    std::string placement = "header";
    std::string rsaKeyFile;
    bool bodyHash = false;
    std::string provider;  // --provider: its preset is applied once the options are parsed

    // Which of the options were given at all (an empty value still counts).
    CLI::Option* methodOption = nullptr;
    CLI::Option* dataBinaryOption = nullptr;
    CLI::Option* applicationIDOption = nullptr;
    CLI::Option* timestampOption = nullptr;
    CLI::Option* nonceOption = nullptr;
    CLI::Option* consumerKeyOption = nullptr;
    CLI::Option* tokenOption = nullptr;
    CLI::Option* credentialsFileOption = nullptr;
    CLI::Option* profileOption = nullptr;
    CLI::Option* realmOption = nullptr;
    CLI::Option* callbackOption = nullptr;
    CLI::Option* verifierOption = nullptr;
    CLI::Option* rsaKeyFileOption = nullptr;
    CLI::Option* signatureMethodOption = nullptr;
    CLI::Option* placementOption = nullptr;
};

// Registers the request, signing and credential options on a subcommand. Once the subcommand
// is parsed, a --provider preset fills in the signature method, placement, oauth_version and
// normalization that the command line leaves out; an unknown provider, or one that needs a
// realm without --realm, fails the parse as bad input.
void addRequestOptions(CLI::App& command, RequestOptions& options);

// Whether a body option reads standard input: -d @-, --data-binary @- or --data-urlencode
// [name]@-.
[[nodiscard]] bool readsStandardInput(const RequestOptions& options);

// A request as the options describe it, signed.
struct SignedRequest {
    std::shared_ptr<TQCredential> credential;
    std::int32_t signatureMethod = TQSignatureMethodHMACSHA1;
    TQParameterNormalization normalization = TQParameterNormalizationRFC5849;
    TQParameterPlacement placement = TQParameterPlacementHeader;
    bool bodyHash = false;
    std::vector<std::pair<std::string, std::string>> additionalParameters;
    // A --data-binary file to send from disk instead of a body the request holds, already
    // hashed through the same descriptor when the request carries its oauth_body_hash.
    std::optional<StreamedBody> streamedBody;
    // The oauth_timestamp sent; absent for a --timestamp that is no 64-bit number of seconds.
    std::optional<SentTimestamp> sentTimestamp;
    TQSigningResult result;
};

// Builds the request from the options and signs it through signingResultForRequest, with the
// intermediate texts. A request that would go out unsigned or signed with nothing (no consumer
// key, a method without implementation or key, a token without its secret, an Authorization
// header of the user's, a timestamp outside the signed 64-bit range) is refused with BadInput
// when `refuseProblems` is set and signed with a warning on stderr otherwise; PLAINTEXT over
// plain http, and an RSA key under 2048 bits, are warnings either way. Throws BadInput for bad
// options (an RSA key under 1024 bits, --body-hash with -F, whose body libcurl builds after the
// signature), and std::runtime_error when the library could not sign. With
// `streamLargeBodies`, a --data-binary @FILE that no signature reads stays on disk
// (streamedBody) and the signed request holds no body, so that memory stays flat for any
// upload. The request is signed at --timestamp, or at the time now plus --timestamp-offset.
[[nodiscard]] SignedRequest signFromOptions(const RequestOptions& options, bool refuseProblems,
                                            bool streamLargeBodies = false);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_REQUESTOPTIONS_H
