// tqoauth authorize: the three-legged flow of RFC 5849 section 2, from a consumer key and secret
// to token credentials saved in a credentials file.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "ClockSkew.h"
#include "Commands.h"
#include "Credentials.h"
#include "Errors.h"
#include "Http.h"
#include "LoopbackListener.h"
#include "Printable.h"
#include "Providers.h"
#include "RSAKeyFile.h"
#include "TextCase.h"

namespace tqoauth::cli {
namespace {

// Turns the command line into one run of the OAuth flow: the parsed options are overlaid with a
// provider preset, checked, and then used for two signed POSTs with the user's approval between
// them. One credential object is shared with the signer and changes as the flow advances: consumer
// values first, then the temporary token, then the final token that is saved. Local problems are
// looked for before the first request, because tokens obtained later may be issued only once.
// Failures travel as exceptions, except a failed save, which prints the tokens instead.
struct AuthorizeOptions {
    std::string requestTokenURL;
    std::string authorizeURL;
    std::string accessTokenURL;
    std::string consumerKey;
    // The word "loopback" is a keyword, matched exactly in runAuthorize; any other value goes to
    // the provider as it stands, and the verifier is then read from standard input.
    std::string callback = "loopback";
    std::string signatureMethod = "HMAC-SHA1";
    std::string rsaKeyFile;
    bool legacy = false;
    std::string realm;
    // Seconds, applied afresh to each wait: with 300, both requests and the loopback wait may take
    // up to 300 seconds each.
    double maxTime = 300;
    std::string credentialsFile;
    std::string profile = "default";
    bool force = false;
    std::int64_t timestampOffset = 0;
    bool verbose = false;
    std::string provider;
    // These pointers answer whether an option was given at all, through count(), which the values
    // cannot: signatureMethod holds "HMAC-SHA1" whether typed or defaulted. The CLI::App owns the
    // options, so it must outlive any run that reads them.
    CLI::Option* providerOption = nullptr;
    CLI::Option* signatureMethodOption = nullptr;
    CLI::Option* rsaKeyFileOption = nullptr;
    CLI::Option* realmOption = nullptr;
    CLI::Option* credentialsFileOption = nullptr;
};

// Finds the number by asking a signer for the name of each method in turn, so no second table of
// names has to be kept in step. It relies on the methods being numbered from 0 to
// TQSignatureMethodRSASHA512 without gaps, each with a name; a method added after that one is not
// found until the bound moves.
std::int32_t methodNamed(const std::string& name) {
    // Needs no credential, since it only translates numbers to names and signs nothing.
    TQURLRequestSigner names(nullptr);
    for (std::int32_t method = 0; method <= TQSignatureMethodRSASHA512; ++method) {
        names.setSignatureMethod(method);
        if (equalsIgnoringAsciiCase(name, *names.signatureMethodString())) return method;
    }
    throw BadInput("unknown signature method (expected the name of one, such as HMAC-SHA1)");
}

// The option name serves only the error message, so that the user learns which of the URLs was
// rejected.
URLRequest postTo(const std::string& url, const char* option) {
    std::optional<URL> parsed = URL::parse(url);
    if (!parsed) throw BadInput(std::string(option) + " is not a valid URL");
    URLRequest request(std::move(parsed));
    request.setMethod("POST");
    return request;
}

// A token endpoint answers a few hundred bytes. Far more is no token answer, and reading all of
// it would let the endpoint fill the memory.
constexpr std::size_t kLargestTokenAnswerKiB = 64;

// How much of a refusal's body its message shows.
constexpr std::size_t kShownRefusalBytes = 1024;

// "the STEP answered HTTP 401: BODY", the body's first KiB with its control bytes escaped,
// then what the refusal says of the clocks, a line each.
std::string refusalMessage(const std::string& step, const TQHTTPResponse& response,
                           const SentTimestamp& sent) {
    std::string message = "the " + step + " answered HTTP " + std::to_string(response.status);
    if (!response.body.empty()) {
        // The cut is made before escaping, so the limit counts bytes as received and the shown
        // text can be longer. A body of 1500 bytes shows its first 1024 and "..."; one of exactly
        // 1024 shows whole, without dots.
        message += ": " + printable(response.body.substr(0, kShownRefusalBytes));
        if (response.body.size() > kShownRefusalBytes) message += "...";
    }
    for (const std::string& note : clockNotes(response.headers, response.body, sent)) {
        message += "\ntqoauth: " + note;
    }
    return message;
}

// Signs and sends one leg, at the time now plus --timestamp-offset, shown with -v; returns the
// token endpoint's answer, read.
TQTokenResponse exchange(const TQURLRequestSigner& signer, const URLRequest& request,
                         const std::string& step, const AuthorizeOptions& options) {
    // Kept in one object because the same second is signed below and later compared with the
    // server's clock in a refusal; reading the clock twice could make the two disagree.
    const SentTimestamp sent{shiftedNow(options.timestampOffset), options.timestampOffset};
    const TQSigningResult signed_ = signer.signingResultForRequest(
        request, std::nullopt, static_cast<Date>(sent.seconds), std::nullopt);
    if (!signed_.request) throw std::runtime_error(signed_.error.value_or("cannot sign"));
    if (options.verbose) traceSigning(signer.parameterNormalization(), signed_);
    detail::TransferSettings settings;
    settings.timeout = maxTimeMilliseconds(options.maxTime);
    // The limit is 64 * 1024 = 65536 bytes. The result must stay in scope to the end of the
    // function, as response below refers into it.
    const detail::FetchedResponse fetched =
        fetchAnswer(*signed_.request, settings, kLargestTokenAnswerKiB * 1024);
    const TQHTTPResponse& response = *fetched.response;
    if (options.verbose) {
        traceExchange(*signed_.request, response,
                      signer.signatureMethod() == TQSignatureMethodPlainText);
    }
    // Checked before the size, so an oversized error page is still reported by its status and
    // opening text. Anything outside 200 to 299 is a refusal here, including a redirect that
    // arrives as the answer.
    if (response.status < 200 || response.status >= 300) {
        throw HttpFailure(refusalMessage(step, response, sent));
    }
    if (fetched.bodyTooLarge) {
        throw HttpFailure("the " + step + " answered more than " +
                          std::to_string(kLargestTokenAnswerKiB) +
                          " KiB, which is no token response");
    }
    // Filled by the parser with its reason when it returns nothing.
    std::string why;
    std::optional<TQTokenResponse> tokens = parseTokenResponse(response.body, &why);
    if (!tokens) throw HttpFailure("the " + step + " answer is no token response: " + why);
    return *tokens;
}

// Keeps a query the URL already has: "/authorize" gains "?oauth_token=...", while
// "/authorize?lang=en" gains "&oauth_token=...". The token is percent-encoded so that a "&" or "="
// within it cannot split the parameter.
std::string withToken(const std::string& authorizeURL, const std::string& token) {
    const std::string separator = authorizeURL.find('?') == std::string::npos ? "?" : "&";
    return authorizeURL + separator + "oauth_token=" + *urlEncodedString(token);
}

std::string readVerifier() {
    // The prompt appears only when a person is typing, and on stderr, so piped input works
    // silently and standard output keeps just the results.
    if (::isatty(STDIN_FILENO)) std::cerr << "Enter the verifier (PIN) the provider shows: ";
    std::string line;
    if (!std::getline(std::cin, line)) throw BadInput("no verifier on standard input");
    // Trims pasted blanks and the "\r" of a CRLF line. For " 1234 \r" begin is 1 and end is 4, so
    // substr(1, 4) gives "1234". A blank line makes both npos, which is why begin is tested before
    // the subtraction.
    const std::size_t begin = line.find_first_not_of(" \t\r");
    const std::size_t end = line.find_last_not_of(" \t\r");
    if (begin == std::string::npos) throw BadInput("the verifier is empty");
    return line.substr(begin, end - begin + 1);
}

// A provider issues token credentials once: when they cannot be saved, they are shown rather
// than lost, percent-encoded as a token endpoint sends them, so that no byte of theirs can act
// on the terminal.
int showUnsaved(const TQTokenResponse& tokens, const BadInput& failure) {
    std::cerr << "tqoauth: " << failure.what()
              << "\ntqoauth: warning: the token credentials were not saved; they follow on "
                 "standard output, this once\n";
    std::cout << "oauth_token=" << *urlEncodedString(tokens.token)
              << "&oauth_token_secret=" << *urlEncodedString(tokens.tokenSecret) << std::endl;
    // The run counts as failed although tokens were obtained, so a script cannot take it for a
    // saved file.
    return kExitBadInput;
}

// The endpoint given with `option`, else the preset's; BadInput when neither has one.
std::string endpoint(const std::string& given, const Text& preset, const char* option) {
    if (!given.empty()) return given;
    if (preset) return *preset;
    throw BadInput(std::string("no ") + option + " (give it, or a --provider that has it)");
}

// The options with the --provider preset under them: its endpoints, signature method and
// normalization where the command line gives none, and its realm requirement.
AuthorizeOptions withPreset(AuthorizeOptions options) {
    // Without --provider this stays default-constructed, and the endpoint() calls below serve both
    // cases.
    Provider provider;
    if (options.providerOption->count() > 0) {
        provider = providerNamed(options.provider);
        checkRealm(provider, options.realmOption->count() > 0);
        // A given method wins even if it equals the default; only count() can tell that apart from
        // no option.
        if (provider.signatureMethod && options.signatureMethodOption->count() == 0) {
            options.signatureMethod = *provider.signatureMethod;
        }
        if (provider.normalization == "legacy") options.legacy = true;
    }
    options.requestTokenURL =
        endpoint(options.requestTokenURL, provider.requestTokenURL, "--request-token-url");
    options.authorizeURL = endpoint(options.authorizeURL, provider.authorizeURL, "--authorize-url");
    options.accessTokenURL =
        endpoint(options.accessTokenURL, provider.accessTokenURL, "--access-token-url");
    return options;
}

int runAuthorize(const AuthorizeOptions& options) {
    // What would keep the token credentials from being saved is found before the first request.
    const std::string target = options.credentialsFileOption->count() > 0
                                   ? options.credentialsFile
                                   : preparedProfilePath(options.profile);
    checkWritable(target, options.force);
    // Null means the variable is unset. One that is set but empty is not null and passes the check
    // below as an empty secret.
    const char* secret = std::getenv("TQOAUTH_CONSUMER_SECRET");
    auto credential = std::make_shared<TQCredential>();
    credential->setConsumerKey(options.consumerKey);
    if (secret != nullptr) credential->setConsumerSecret(std::string(secret));
    if (options.rsaKeyFileOption->count() > 0) {
        setRSAPrivateKeyFromFile(*credential, options.rsaKeyFile);
    }
    const std::int32_t method = methodNamed(options.signatureMethod);
    // The RSA methods sign with the private key, so they alone can run without a consumer secret.
    if (method != TQSignatureMethodRSASHA1 && method != TQSignatureMethodRSASHA256 &&
        method != TQSignatureMethodRSASHA512 && secret == nullptr) {
        throw BadInput("no consumer secret (TQOAUTH_CONSUMER_SECRET)");
    }
    // Runs while the credential holds just the consumer's values; a throw here costs no token.
    checkSavable(*credential);

    // The signer receives the shared pointer. Later token changes are made on the credential alone
    // and are not handed over again, so both must keep pointing at the same object.
    TQURLRequestSigner signer(credential);
    signer.setSignatureMethod(method);
    signer.setParameterNormalization(options.legacy ? TQParameterNormalizationLegacy
                                                    : TQParameterNormalizationRFC5849);
    signer.setNonceForm(TQNonceFormAlphanumeric);
    if (options.realmOption->count() > 0) signer.setRealm(options.realm);

    // The listener exists before the provider learns its address.
    std::unique_ptr<LoopbackListener> listener;
    std::string callback = options.callback;
    if (callback == "loopback") {
        listener = std::make_unique<LoopbackListener>();
        callback = listener->callbackURL();
    }
    (void)signer.setCallback(callback);
    const TQTokenResponse temporary =
        exchange(signer, postTo(options.requestTokenURL, "--request-token-url"),
                 "request-token endpoint", options);
    // Only a warning: the flow goes on with a provider that leaves the confirmation out.
    if (!temporary.callbackConfirmed) {
        std::cerr << "tqoauth: warning: the provider did not confirm the callback "
                     "(oauth_callback_confirmed=true is missing)\n";
    }

    // std::endl flushes, which matters because the next step blocks: with standard output piped,
    // the URL could otherwise sit in the buffer while the user waits for it.
    std::cout << "Open this URL to authorize: " << withToken(options.authorizeURL, temporary.token)
              << std::endl;
    // The time limit covers the listener alone; readVerifier waits until a line or the end of
    // input arrives.
    const std::string verifier =
        listener ? listener->awaitVerifier(temporary.token, options.maxTime) : readVerifier();

    // Set only now because the first leg has no token to sign with, while the second must be
    // signed with the temporary pair. The callback belongs to the first leg and the verifier to
    // the second, so one is cleared as the other is set.
    credential->setOauthToken(temporary.token);
    credential->setOauthTokenSecret(temporary.tokenSecret);
    (void)signer.setCallback(std::nullopt);
    (void)signer.setVerifier(verifier);
    const TQTokenResponse tokens =
        exchange(signer, postTo(options.accessTokenURL, "--access-token-url"),
                 "access-token endpoint", options);

    // Must precede the write, which takes its values from the credential; otherwise the temporary
    // pair would be saved.
    credential->setOauthToken(tokens.token);
    credential->setOauthTokenSecret(tokens.tokenSecret);
    try {
        // The target was checked at the start, but the file system may have changed while the user
        // was approving, so this can still fail.
        writeCredentialsFile(target, *credential, options.force);
    } catch (const BadInput& failure) {
        return showUnsaved(tokens, failure);
    }
    std::cout << "Saved the token credentials to " << printable(target) << std::endl;
    return kExitSuccess;
}

}  // namespace

// Registers the subcommand and returns the function that runs it later. The parser writes through
// references into the options after this function has returned, so they live on the heap, kept
// alive by the returned lambda.
CommandRunner addAuthorizeCommand(CLI::App& app) {
    auto options = std::make_shared<AuthorizeOptions>();
    CLI::App* command =
        app.add_subcommand("authorize", "Run the three-legged flow and save the token credentials");
    command->add_option("--request-token-url", options->requestTokenURL,
                        "Temporary-credential endpoint (needed unless --provider has it)");
    command->add_option("--authorize-url", options->authorizeURL,
                        "Where the user approves (oauth_token is appended; needed unless "
                        "--provider has it)");
    command->add_option("--access-token-url", options->accessTokenURL,
                        "Token endpoint (needed unless --provider has it)");
    options->providerOption = command->add_option(
        "--provider", options->provider,
        "Take the endpoints, signature method, normalization and realm requirement of this "
        "known provider (tqoauth providers lists them); the options given here win");
    // The one option the parser itself insists on; a missing endpoint is reported at run time,
    // when the preset is known.
    command->add_option("--consumer-key", options->consumerKey, "OAuth consumer key")->required();
    command->add_option("--callback", options->callback,
                        "oob (type the PIN), loopback (a listener on 127.0.0.1; the default) "
                        "or a URL of yours (type the verifier)");
    options->signatureMethodOption =
        command->add_option("--signature-method", options->signatureMethod,
                            "HMAC-SHA1 (default) or any other method the library has");
    options->rsaKeyFileOption = command->add_option("--rsa-key", options->rsaKeyFile,
                                                    "RSA private key in PEM for the RSA methods");
    command->add_flag("--legacy", options->legacy, "Sign pieces as written instead of RFC 5849");
    options->realmOption = command->add_option("--realm", options->realm, "Realm for the header");
    command
        ->add_option("--max-time", options->maxTime,
                     "Give up on each request and on the callback after this many seconds "
                     "(default 300)")
        ->check(CLI::Validator(checkMaxTime, "SECONDS"));
    options->credentialsFileOption = command->add_option("--credentials", options->credentialsFile,
                                                         "Write the credentials to this file");
    command->add_option("--profile", options->profile, "Or to this profile (default \"default\")");
    command->add_flag("--force", options->force, "Replace an existing credentials file");
    (void)addTimestampOffsetOption(*command, options->timestampOffset);
    command->add_flag("-v,--verbose", options->verbose,
                      "Show each signature base string, request and answer on stderr");
    command->footer(
        "The consumer secret comes from TQOAUTH_CONSUMER_SECRET. A token endpoint's "
        "answer may be " +
        std::to_string(kLargestTokenAnswerKiB) + " KiB at most.");
    // The options are read when the runner is called, not here, so it must be called after parsing
    // or it sees only the defaults.
    return [options] { return runAuthorize(withPreset(*options)); };
}

}  // namespace tqoauth::cli
