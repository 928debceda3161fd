// tqoauth verify: checks a signed request as a provider would, to debug one.
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstddef>
#include <iostream>
#include <memory>
#include <string>

#include "BoundedRead.h"
#include "Commands.h"
#include "Credentials.h"
#include "Errors.h"
#include "RequestOptions.h"

namespace tqoauth::cli {
namespace {

struct VerifyOptions {
    std::string requestFile;
    std::string consumerKey;
    std::string credentialsFile;
    std::string profile;
    std::string rsaPublicKeyFile;
    bool legacy = false;
    std::int64_t window = 300;
    std::int64_t now = 0;
    CLI::Option* consumerKeyOption = nullptr;
    CLI::Option* credentialsFileOption = nullptr;
    CLI::Option* profileOption = nullptr;
    CLI::Option* rsaPublicKeyOption = nullptr;
    CLI::Option* nowOption = nullptr;
};

// A request as `tqoauth sign --json` prints it.
URLRequest requestFromJson(const std::string& text) {
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object() || !document.contains("url") || !document["url"].is_string()) {
        throw BadInput("the request is no JSON object as tqoauth sign --json prints");
    }
    URLRequest request(URL::parse(document["url"].get<std::string>()));
    if (!request.url()) throw BadInput("the request's url is no valid URL");
    if (document.contains("method") && document["method"].is_string()) {
        request.setMethod(document["method"].get<std::string>());
    }
    if (document.contains("headers") && document["headers"].is_array()) {
        for (const nlohmann::json& field : document["headers"]) {
            if (!field.is_array() || field.size() != 2 || !field[0].is_string() ||
                !field[1].is_string()) {
                throw BadInput("each header is a [name, value] pair of texts");
            }
            request.setHeaderField(field[0].get<std::string>(), field[1].get<std::string>());
        }
    }
    if (document.contains("body_base64") && document["body_base64"].is_string()) {
        std::optional<std::string> body =
            base64DecodedString(document["body_base64"].get<std::string>());
        if (!body) throw BadInput("body_base64 is no Base64");
        request.setBody(std::move(body));
    }
    return request;
}

// sign --json holds the body in Base64: room for any request a person checks by hand, and a
// bound on what a wrong path (a device, a log) costs.
constexpr std::size_t kLargestRequestFile = std::size_t{16} << 20;
// As for the private key.
constexpr std::size_t kLargestPublicKeyFile = std::size_t{64} << 10;

std::string readRequest(const std::string& path) {
    if (path == "-") return readBoundedStream(STDIN_FILENO, kLargestRequestFile, "request");
    return readBoundedFile(path, "request file", kLargestRequestFile);
}

int runVerify(const VerifyOptions& options) {
    const URLRequest request = requestFromJson(readRequest(options.requestFile));
    const auto given = [](const CLI::Option* option, const std::string& value) -> Text {
        if (option->count() == 0) return std::nullopt;
        return value;
    };
    const std::shared_ptr<TQCredential> credential =
        loadCredential({given(options.consumerKeyOption, options.consumerKey), std::nullopt,
                        given(options.credentialsFileOption, options.credentialsFile),
                        given(options.profileOption, options.profile)});
    Text rsaPublicKey;
    if (options.rsaPublicKeyOption->count() > 0) {
        rsaPublicKey =
            readBoundedFile(options.rsaPublicKeyFile, "RSA public key file", kLargestPublicKeyFile);
    }
    // The one client this command knows: the credential's consumer, with any token (a
    // provider would look the token up; here its secret is the credential's). A request that
    // names no token is signed with an empty token secret (RFC 5849 section 3.4.2), whatever
    // secret the credential keeps for its token.
    TQRequestVerifier verifier(
        [credential, rsaPublicKey](std::string_view consumer,
                                   TextView token) -> std::optional<TQVerifierSecrets> {
            if (credential->consumerKey() && *credential->consumerKey() != consumer) {
                return std::nullopt;
            }
            return TQVerifierSecrets{credential->consumerSecret(),
                                     token ? credential->oauthTokenSecret() : std::nullopt,
                                     rsaPublicKey};
        });
    verifier.setParameterNormalization(options.legacy ? TQParameterNormalizationLegacy
                                                      : TQParameterNormalizationRFC5849);
    verifier.setTimestampWindow(options.window);
    if (options.nowOption->count() > 0) {
        const std::int64_t now = options.now;
        verifier.setClock([now] { return now; });
    }
    const TQVerification answer = verifier.verify(request);
    std::cout << verificationText(answer) << '\n';
    return answer == TQVerification::Accepted ? kExitSuccess : kExitHttpFailure;
}

}  // namespace

CommandRunner addVerifyCommand(CLI::App& app) {
    auto options = std::make_shared<VerifyOptions>();
    CLI::App* command = app.add_subcommand(
        "verify", "Check a signed request as a provider would; print accepted or why not");
    command
        ->add_option("--request", options->requestFile,
                     "The request as tqoauth sign --json prints it, at most 16 MiB: a file, "
                     "or - for standard input")
        ->required();
    options->consumerKeyOption =
        command->add_option("--consumer-key", options->consumerKey, "The consumer expected");
    options->credentialsFileOption =
        command->add_option("--credentials", options->credentialsFile, "The secrets, as for sign");
    options->profileOption =
        command->add_option("--profile", options->profile, "Or the secrets of this profile");
    options->rsaPublicKeyOption =
        command->add_option("--rsa-public-key", options->rsaPublicKeyFile,
                            "RSA public key in PEM for the RSA methods (at most 64 KiB)");
    command->add_flag("--legacy", options->legacy,
                      "Rebuild the base string as the library's default normalization signs");
    command
        ->add_option("--window", options->window,
                     "Seconds oauth_timestamp may be from now (default 300)")
        ->check(CLI::Range(0, 365 * 24 * 3600));
    options->nowOption =
        command->add_option("--now", options->now, "The time to verify at, seconds since 1970");
    command->footer(
        "Secrets come from TQOAUTH_CONSUMER_SECRET, TQOAUTH_TOKEN_SECRET, "
        "--credentials or --profile. Exit status 0 accepted, 1 refused.");
    return [options] { return runVerify(*options); };
}

}  // namespace tqoauth::cli
