// tqoauth verify: checks a signed request as a provider would, to debug one.
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "BoundedRead.h"
#include "Commands.h"
#include "Credentials.h"
#include "Errors.h"
#include "Explanation.h"
#include "Printable.h"
#include "RawHTTPRequest.h"
#include "RequestCheck.h"
#include "RequestOptions.h"
#include "VerifyListener.h"

namespace tqoauth::cli {
namespace {

// CLI11 fills the fields while it parses the command line, and runVerify reads them afterwards.
// The Option pointers belong to the CLI::App and not to this struct. Their count() tells an option
// that was given from one left at its default, which the value fields alone cannot do.
struct VerifyOptions {
    std::string requestFile;
    std::string listen;
    std::string scheme = "http";
    std::string host;
    std::string consumerKey;
    std::string credentialsFile;
    std::string profile;
    std::string rsaPublicKeyFile;
    bool legacy = false;
    std::int64_t window = 300;
    // 0 is itself a time that --now can name, so this default does not mean "not given"; runVerify
    // asks nowOption for that.
    std::int64_t now = 0;
    CLI::Option* requestOption = nullptr;
    CLI::Option* listenOption = nullptr;
    CLI::Option* hostOption = nullptr;
    CLI::Option* consumerKeyOption = nullptr;
    CLI::Option* credentialsFileOption = nullptr;
    CLI::Option* profileOption = nullptr;
    CLI::Option* rsaPublicKeyOption = nullptr;
    CLI::Option* nowOption = nullptr;
};

// The option's value when it was given; absent otherwise.
Text given(const CLI::Option* option, const std::string& value) {
    // An option given as an empty text comes back as an empty string and not as absent, so the two
    // stay distinct for whoever receives the result.
    if (option->count() == 0) return std::nullopt;
    return value;
}

// The keys tqoauth sign --json prints; the first four are read.
constexpr std::string_view kSignJsonKeys[] = {"method",
                                              "url",
                                              "headers",
                                              "body_base64",
                                              "authorization",
                                              "normalized_parameters",
                                              "base_string",
                                              "signature",
                                              "signature_method",
                                              "normalization",
                                              "placement",
                                              "body_hash",
                                              "protocol_parameters"};

// A request as `tqoauth sign --json` prints it; its url is the target. Names on stderr each key
// it does not know.
RawHTTPRequest requestFromJson(const std::string& text) {
    // With exceptions turned off, text that does not parse gives a discarded value. That is no
    // object, so broken JSON ends in the same BadInput as an object without a url.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object() || !document.contains("url") || !document["url"].is_string()) {
        throw BadInput("the request is no JSON object as tqoauth sign --json prints");
    }
    for (const auto& entry : document.items()) {
        if (std::find(std::begin(kSignJsonKeys), std::end(kSignJsonKeys), entry.key()) ==
            std::end(kSignJsonKeys)) {
            // The key comes from the input as it is, so it goes through printable before it
            // reaches the terminal. An unknown key is not an error: reading goes on without it.
            std::cerr << "tqoauth: ignored the key '" << printable(entry.key())
                      << "' of the request, which sign --json does not print\n";
        }
    }
    RawHTTPRequest request;
    // GET stays when the method is missing or is no text; url is the one key that must be there.
    request.method = "GET";
    request.target = document["url"].get<std::string>();
    if (document.contains("method") && document["method"].is_string()) {
        request.method = document["method"].get<std::string>();
    }
    if (document.contains("headers") && document["headers"].is_array()) {
        for (const nlohmann::json& field : document["headers"]) {
            // The size and both types are checked before the elements are read, so ["Host"] and
            // ["Age", 5] are both refused. Pairs are appended in the order given, and a header
            // named twice stays two entries.
            if (!field.is_array() || field.size() != 2 || !field[0].is_string() ||
                !field[1].is_string()) {
                throw BadInput("each header is a [name, value] pair of texts");
            }
            request.headers.emplace_back(field[0].get<std::string>(), field[1].get<std::string>());
        }
    }
    // Without this key the body stays unset. Text that does not decode stops the command, since
    // checking the request with another body than the one signed would give a misleading verdict.
    if (document.contains("body_base64") && document["body_base64"].is_string()) {
        std::optional<std::string> body =
            base64DecodedString(document["body_base64"].get<std::string>());
        if (!body) throw BadInput("body_base64 is no Base64");
        request.body = std::move(body);
    }
    return request;
}

// A request as it went over the wire, whole.
RawHTTPRequest requestFromHTTP(const std::string& text) {
    // The whole input has been read by now, so nothing more can arrive and an Incomplete reading
    // is an error. The listener reads the same state as a reason to wait.
    RawHTTPReading reading = readRawHTTPRequest(text);
    if (reading.progress == RawHTTPProgress::Complete) return std::move(reading.request);
    throw BadInput((reading.progress == RawHTTPProgress::Incomplete
                        ? "the HTTP request is cut short: "
                        : "the request is neither JSON nor an HTTP request: ") +
                   printable(reading.reason));
}

// sign --json holds the body in Base64: room for any request a person checks by hand, and a
// bound on what a wrong path (a device, a log) costs.
constexpr std::size_t kLargestRequestFile = std::size_t{16} << 20;
// As for the private key.
constexpr std::size_t kLargestPublicKeyFile = std::size_t{64} << 10;

std::string readRequest(const std::string& path) {
    // The name - is taken for standard input; a file really called that can be given as ./-. Both
    // branches stop at the same bound of 16777216 bytes.
    if (path == "-") return readBoundedStream(STDIN_FILENO, kLargestRequestFile, "request");
    return readBoundedFile(path, "request file", kLargestRequestFile);
}

// The request of --request, JSON when it starts with "{", else HTTP, addressed where it went:
// an absolute URL or target as it is, a target alone at --scheme and --host (else its Host).
URLRequest requestToVerify(const VerifyOptions& options) {
    const std::string text = readRequest(options.requestFile);
    // Leading blanks are skipped only to choose the reader, which then gets the text whole. No
    // HTTP method can contain "{", so the first character is enough to decide. An empty or blank
    // input has no such character and goes to the HTTP reader.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const RawHTTPRequest raw = first != std::string::npos && text[first] == '{'
                                   ? requestFromJson(text)
                                   : requestFromHTTP(text);
    // --host wins over the Host header when both are there, for a request that passed through a
    // proxy or was captured under another name.
    const Text host =
        options.hostOption->count() > 0 ? Text(options.host) : headerValue(raw, "Host");
    if (!host && !raw.target.empty() && raw.target.front() == '/') {
        throw BadInput("the request gives only the target \"" + printable(raw.target) +
                       "\", no Host: give --host (and --scheme unless http) to say where it went");
    }
    std::string error;
    std::optional<URLRequest> request = receivedRequest(
        raw.method, options.scheme, host.value_or(""), raw.target, raw.headers, raw.body, &error);
    if (!request) throw BadInput("the request gives no URL to verify: " + error);
    return std::move(*request);
}

// Gathers the secrets and settings into one RequestChecker, then either serves requests with it
// until a signal comes or checks a single request. The checker is built the same way for both, so
// a request gets the same rules from a file as from a socket.
int runVerify(const VerifyOptions& options) {
    // The two tests are equal when both options were given and when neither was, so this one
    // comparison refuses both cases.
    if ((options.requestOption->count() > 0) == (options.listenOption->count() > 0)) {
        throw BadInput("verify takes --request FILE or --listen [ADDRESS:]PORT");
    }
    const std::shared_ptr<TQCredential> credential =
        loadCredential({given(options.consumerKeyOption, options.consumerKey), std::nullopt,
                        given(options.credentialsFileOption, options.credentialsFile),
                        given(options.profileOption, options.profile)});
    // Stays absent without --rsa-public-key; the lookup then hands the checker secrets with no RSA
    // key in them.
    Text rsaPublicKey;
    if (options.rsaPublicKeyOption->count() > 0) {
        rsaPublicKey =
            readBoundedFile(options.rsaPublicKeyFile, "RSA public key file", kLargestPublicKeyFile);
    }
    CheckSettings settings;
    // The one client this command knows: the credential's consumer, with any token (a
    // provider would look the token up; here its secret is the credential's). A request that
    // names no token is signed with an empty token secret (RFC 5849 section 3.4.2), whatever
    // secret the credential keeps for its token.
    settings.lookup = [credential, rsaPublicKey](
                          std::string_view consumer,
                          TextView token) -> std::optional<TQVerifierSecrets> {
        // A credential without a consumer key puts no condition on the name, and its secrets are
        // then used for whatever consumer the request gives. With one, a different name gives
        // nullopt, which means that the consumer is unknown.
        if (credential->consumerKey() && *credential->consumerKey() != consumer) {
            return std::nullopt;
        }
        return TQVerifierSecrets{credential->consumerSecret(),
                                 token ? credential->oauthTokenSecret() : std::nullopt,
                                 rsaPublicKey};
    };
    // This must be the normalization the signer used: the two can build different base strings
    // from the same parameters, and a correct signature would then be refused.
    settings.normalization =
        options.legacy ? TQParameterNormalizationLegacy : TQParameterNormalizationRFC5849;
    settings.window = options.window;
    // Set only when given, so that --now 0 means the start of 1970 and leaving the option out does
    // not.
    if (options.nowOption->count() > 0) settings.now = options.now;
    const RequestChecker checker(std::move(settings));

    // serveVerifications returns once SIGINT or SIGTERM has come, so being interrupted is the
    // normal end and gives success, whatever the verdicts were.
    if (options.listenOption->count() > 0) {
        ListenSettings listen;
        readListenAddress(options.listen, listen);
        listen.scheme = options.scheme;
        // Left absent without --host, which makes the listener use the address and port it listens
        // on.
        listen.host = given(options.hostOption, options.host);
        serveVerifications(listen, checker);
        return kExitSuccess;
    }
    const TQVerificationResult result = checker.check(requestToVerify(options));
    // The verdict is all that goes to standard output, so a script can read it alone; the reason
    // and the base string go to standard error.
    std::cout << verificationText(result.verdict) << '\n';
    if (!result.detail.empty()) printLabelled(std::cerr, "Reason", printable(result.detail));
    // The base string is empty when the check ended before the signature was reached, and then no
    // label is printed for it.
    if (!result.baseString.empty()) {
        printLabelled(std::cerr, "Signature base string", printable(result.baseString));
    }
    // A refused request is told from bad input by the way it ends: it returns a status here, while
    // bad input leaves as a BadInput exception.
    return result.verdict == TQVerification::Accepted ? kExitSuccess : kExitHttpFailure;
}

}  // namespace

// Declares the options and returns the function that runs the command. Nothing is read or checked
// against a request here, as the command line has yet to be parsed.
CommandRunner addVerifyCommand(CLI::App& app) {
    // CLI11 keeps references to these fields and writes to them after this function has returned,
    // so they live on the heap and not on its stack.
    auto options = std::make_shared<VerifyOptions>();
    CLI::App* command = app.add_subcommand(
        "verify", "Check a signed request as a provider would; print accepted or why not");
    options->requestOption = command->add_option(
        "--request", options->requestFile,
        "The request as tqoauth sign --json prints it, or as sent over HTTP (request line, "
        "headers, body), at most 16 MiB: a file, or - for standard input");
    options->listenOption = command->add_option(
        "--listen", options->listen,
        "Instead, answer HTTP requests on [ADDRESS:]PORT (127.0.0.1 unless given; 0: a free "
        "port) with their verification as JSON, until interrupted");
    // The parser turns down other schemes, so runVerify can pass the text on without looking at
    // it.
    command
        ->add_option("--scheme", options->scheme,
                     "The scheme of a request given by its target alone (default http)")
        ->check(CLI::IsMember({"http", "https"}));
    options->hostOption = command->add_option(
        "--host", options->host,
        "The host[:port] it was sent to, over its Host header (with --listen: over the "
        "address listened on)");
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
    // The upper end is 31536000 seconds, or 365 days. A negative window is refused here, before it
    // can reach the checker.
    command
        ->add_option("--window", options->window,
                     "Seconds oauth_timestamp may be from now (default 300)")
        ->check(CLI::Range(0, 365 * 24 * 3600));
    options->nowOption =
        command->add_option("--now", options->now, "The time to verify at, seconds since 1970");
    command->footer(
        "Secrets come from TQOAUTH_CONSUMER_SECRET, TQOAUTH_TOKEN_SECRET, "
        "--credentials or --profile. The verdict goes to standard output; the reason of a "
        "refusal and the signature base string rebuilt (whenever the checks reached the "
        "signature) to standard error. With --listen, a client may send the base string it "
        "signed in the header X-OAuth-Base-String or the query parameter tqoauth_base_string "
        "(taken out before verifying), and the answer lists the differences (\"ours\" in them is "
        "the client's, \"theirs\" the one verify rebuilt). Exit status 0 "
        "accepted, 1 refused.");
    // The copied pointer keeps the options alive for as long as the runner exists. It must be
    // called after parsing, since before that the fields hold their defaults and the counts are 0.
    return [options] { return runVerify(*options); };
}

}  // namespace tqoauth::cli
