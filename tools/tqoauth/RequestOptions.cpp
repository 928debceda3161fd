/*
 * Turns the command line into a signed request. addRequestOptions binds each option to a field of
 * RequestOptions and keeps the option pointers whose counts later tell a given option from a
 * default; when parsing ends, its callback lays the preset of --provider under the options given.
 * signFromOptions, to be called after that, builds the request and its body, loads the credential,
 * sets up the signer, collects what is wrong with the combination and signs. Input that cannot be
 * used is reported as BadInput along the way.
 */
#include "RequestOptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>

#include "Errors.h"
#include "Printable.h"
#include "Providers.h"
#include "RSAKeyFile.h"
#include "TextCase.h"
#include "request/RequestKind.h"

namespace tqoauth::cli {
namespace {

// The whole content of a body file ("-" for standard input), or BadInput saying why not: a
// folder, a read error (as /proc/self/mem gives) or a file that vanished are no empty body.
std::string readFileBytes(const std::string& path) {
    const bool standardInput = path == "-";
    // O_NOCTTY keeps a terminal given as the path from becoming the controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of programs started later.
    const int descriptor =
        standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        throw BadInput("cannot read " + printable(path) + ": " + std::strerror(errno));
    }
    struct stat status {};
    // Opening a folder read-only succeeds, so it has to be told apart here. A failing fstat is no
    // error in itself: the reads below decide.
    if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        throw BadInput("cannot read " + printable(path) + ": it is a folder");
    }
    std::string content;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        // A signal that interrupts the read before any byte arrived is no failure; the read is
        // tried again.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            // Taken before close, which may change errno.
            const std::string reason = std::strerror(errno);
            if (!standardInput) ::close(descriptor);
            throw BadInput("cannot read " + printable(path) + ": " + reason);
        }
        // Zero bytes mean the end of the input. A short read does not, as pipes and terminals
        // deliver in pieces, so the loop goes on until then.
        if (count == 0) break;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    if (!standardInput) ::close(descriptor);
    return content;
}

// --data-urlencode as curl reads it: "name=value" sends name= and the value percent-encoded;
// "=value" and "value" the value encoded; "@FILE" and "name@FILE" the file's content encoded.
std::string urlEncodedData(const std::string& item) {
    const std::size_t equals = item.find('=');
    const std::size_t at = item.find('@');
    // Whichever of "=" and "@" comes first decides: "a@b=c" reads the file "b=c" under the name a,
    // while "a=b@c" sends the value "b@c" encoded and reads no file.
    if (at != std::string::npos && (equals == std::string::npos || at < equals)) {
        const std::string name = item.substr(0, at);
        const std::string content = *urlEncodedString(readFileBytes(item.substr(at + 1)));
        return name.empty() ? content : name + "=" + content;
    }
    if (equals == std::string::npos) return *urlEncodedString(item);
    // Only the value is encoded; the name goes out as written. The split is at the first "=", so
    // "a=b=c" has the value "b=c".
    const std::string name = item.substr(0, equals);
    const std::string value = *urlEncodedString(item.substr(equals + 1));
    return name.empty() ? value : name + "=" + value;
}

// -d as curl reads it: "@FILE" is the file's content without CR and LF, anything else is
// the text itself; several -d are joined with "&".
std::string formData(const std::vector<std::string>& data) {
    std::string body;
    for (const std::string& item : data) {
        // Between every two items, also after an empty one: -d '' -d a=1 sends "&a=1".
        if (&item != &data.front()) body += '&';
        // An item of just "@" asks for a file with an empty path, which fails in readFileBytes.
        if (!item.empty() && item[0] == '@') {
            for (const char c : readFileBytes(item.substr(1))) {
                if (c != '\r' && c != '\n') body += c;
            }
        } else {
            body += item;
        }
    }
    return body;
}

// RFC 9110 section 5.6.2: a field name is a token.
bool isToken(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        // Bytes from 0x80 up match neither the ranges nor the list, so a name with non-ASCII
        // letters is refused.
        const auto byte = static_cast<unsigned char>(c);
        const bool alphanumeric = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                                  (byte >= 'a' && byte <= 'z');
        if (!alphanumeric &&
            std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// RFC 9110 section 5.5: a field value holds visible characters, spaces and tabs, and bytes
// from 0x80 up; no other control byte.
bool isFieldValue(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and fail the test for
        // control bytes; as unsigned it passes. CR and LF are control bytes, so a value cannot run
        // on into another header line.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return false;
    }
    return true;
}

// Splits at the first colon, so "X-Time: 10:30" gives "X-Time" and "10:30". Both the request and
// streamableFile read -H through here and so agree on what a header is.
std::pair<std::string, std::string> parseHeader(const std::string& header) {
    const std::size_t colon = header.find(':');
    if (colon == std::string::npos || colon == 0) {
        throw BadInput("malformed header \"" + printable(header) + "\" (expected 'Name: value')");
    }
    std::string name = header.substr(0, colon);
    if (!isToken(name)) {
        throw BadInput("header name \"" + printable(name) +
                       "\" is not a token (letters, digits and !#$%&'*+-.^_`|~)");
    }
    std::string value = header.substr(colon + 1);
    // For a value of blanks alone find_first_not_of gives npos, and the erase empties it; "Name:"
    // is thus a header with an empty value.
    value.erase(0, value.find_first_not_of(" \t"));
    if (!isFieldValue(value)) {
        throw BadInput("header " + name + " holds a control character other than tab");
    }
    return {std::move(name), std::move(value)};
}

// Accepts a method by name in any letter case, or by number. The names are asked of a signer
// without a credential, one method after the other, so no second list has to be kept in step; only
// the error text spells them out.
std::int32_t parseSignatureMethod(const std::string& text) {
    TQURLRequestSigner names(nullptr);
    // Counts from 0 up to TQSignatureMethodRSASHA512, and each number in that range must have a
    // name, because the string is dereferenced. A method added after that constant is not found by
    // name until the bound moves.
    for (std::int32_t method = 0; method <= TQSignatureMethodRSASHA512; ++method) {
        names.setSignatureMethod(method);
        if (equalsIgnoringAsciiCase(text, *names.signatureMethodString())) return method;
    }
    // strtoll reports overflow through errno and leaves it alone on success, so an old value must
    // be cleared first.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The empty text needs its own test: nothing is converted and end already points at the
    // terminator. "5x" fails on the rest after the 5. A number that stands for no method passes,
    // and signingProblems reports it once the signer has no implementation for it.
    if (text.empty() || *end != '\0' || errno != 0 ||
        value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw BadInput("unknown signature method \"" + printable(text) +
                       "\" (expected HMAC-SHA1, HMAC-SHA256, HMAC-SHA512, RSA-SHA1, RSA-SHA256, "
                       "RSA-SHA512, PLAINTEXT or an integer)");
    }
    return static_cast<std::int32_t>(value);
}

Date parseTimestamp(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Only text that strtod does not read to its end is refused here. "nan", "inf" and numbers out
    // of range pass, and signingProblems deals with them.
    if (text.empty() || *end != '\0') {
        throw BadInput("bad timestamp \"" + printable(text) +
                       "\" (expected seconds since 1970, or nan)");
    }
    return value;
}

// The count, not the value, says whether an option was given, so --realm '' is an empty text and
// no --realm is absent. A null option counts as not given. A provider's preset changes values but
// no counts, so the fields it sets, signatureMethod and placement, must be read directly and not
// through here.
Text given(const CLI::Option* option, const std::string& value) {
    if (option == nullptr || option->count() == 0) return std::nullopt;
    return value;
}

// Any text but "query" and "body" means the header; the check on --placement stops other words at
// parsing.
TQParameterPlacement parsePlacement(const std::string& text) {
    if (text == "query") return TQParameterPlacementQuery;
    if (text == "body") return TQParameterPlacementBody;
    return TQParameterPlacementHeader;
}

// The protocol options: callback, verifier, other parameters, version, placement, body hash.
void applyProtocolOptions(const RequestOptions& options, TQURLRequestSigner& signer) {
    if (const Text callback = given(options.callbackOption, options.callback)) {
        (void)signer.setCallback(callback);
    }
    if (const Text verifier = given(options.verifierOption, options.verifier)) {
        (void)signer.setVerifier(verifier);
    }
    for (const std::string& parameter : options.oauthParams) {
        // The first "=" splits, so "oauth_x=a=b" has the value "a=b". The error below names the
        // part before the "=", which keeps a value out of the message.
        const std::size_t equals = parameter.find('=');
        if (equals == std::string::npos ||
            !signer.setProtocolParameter(parameter.substr(0, equals),
                                         parameter.substr(equals + 1))) {
            throw BadInput(
                "--oauth-param takes NAME=VALUE with a name that begins with oauth_ "
                "or xoauth_ and is none of the signer's own: " +
                parameter.substr(0, equals));
        }
    }
    signer.setIncludesVersion(!options.noVersion);
    signer.setParameterPlacement(parsePlacement(options.placement));
    signer.setBodyHash(options.bodyHash);
}

// With `streamed`, the --data-binary file is sent from disk, never read into the request.
URLRequest buildRequest(const RequestOptions& options, bool streamed) {
    std::optional<URL> url = URL::parse(options.url);
    if (!url) throw BadInput("not a valid URL: " + printable(options.url));
    // Text such as "host/photos" can parse as a URL without a scheme, so parsing alone does not
    // settle that there is one.
    if (options.url.find("://") == std::string::npos) {
        throw BadInput("the URL has no scheme; did you mean https://" + printable(options.url) +
                       "?");
    }
    URLRequest request(std::move(url));

    const bool hasData = !options.data.empty() || !options.dataURLEncode.empty();
    // Counted, not tested for being empty: --data-binary '' still asks for a body.
    const bool hasDataBinary = options.dataBinaryOption->count() > 0;
    const bool hasForm = !options.formParts.empty();
    // Each kind adds 1, so a sum over 1 means two kinds or more. -d and --data-urlencode are one
    // kind and may be mixed.
    if (int(hasData) + int(hasDataBinary) + int(hasForm) > 1) {
        throw BadInput("use one of -d/--data-urlencode, --data-binary and -F, not several");
    }
    if (hasData) {
        std::vector<std::string> items = options.data;
        // The encoded items follow every -d, whatever the order on the command line:
        // --data-urlencode b=2 -d a=1 sends "a=1&b=2".
        for (const std::string& item : options.dataURLEncode) items.push_back(urlEncodedData(item));
        request.setBody(formData(items));
    }
    if (hasForm) {
        // The parts go out as multipart/form-data, which RFC 5849 never signs; libcurl writes
        // the Content-Type with its boundary.
        for (const std::string& part : options.formParts) {
            // The order of the tests matters: an empty part has no "=", so part[0] is not reached
            // for it.
            if (part.find('=') == std::string::npos || part[0] == '=') {
                throw BadInput("-F takes name=value or name=@file");
            }
        }
        if (options.bodyHash) {
            throw BadInput(
                "--body-hash cannot go with -F: libcurl builds the multipart body after the "
                "request is signed, so no hash of it can be signed");
        }
        request.setHeaderField("Content-Type", std::string("multipart/form-data"));
    }
    if (hasDataBinary && !streamed) {
        const std::string& item = options.dataBinary;
        request.setBody(!item.empty() && item[0] == '@' ? readFileBytes(item.substr(1)) : item);
    }
    // An explicit -X wins, also with a body. A form and a streamed file have to be named here
    // because neither puts a body into the request, and without them such an upload would default
    // to GET.
    request.setMethod(options.methodOption->count() > 0       ? options.method
                      : request.body() || hasForm || streamed ? "POST"
                                                              : "GET");
    for (const std::string& header : options.headers) {
        auto [name, value] = parseHeader(header);
        request.setHeaderField(name, std::move(value));
    }
    // Comes after the -H fields, so that a Content-Type given there is seen and kept.
    if (hasData && !request.headerField("Content-Type")) {
        request.setHeaderField("Content-Type", std::string(detail::kFormMediaType));
    }
    return request;
}

// Whether `date` is a number of seconds that the signed 64 bits of an oauth_timestamp hold; NaN
// and the infinities fail every comparison.
bool isSigned64Seconds(Date date) {
    // Both literals are 2^63 as a double. The lower end belongs to the range, as -2^63 fits 64
    // bits, and the upper does not, as the largest value is 2^63 - 1.
    return date >= -9.2233720368547758e18 && date < 9.2233720368547758e18;
}

bool isPlainHttp(const std::optional<URL>& url) {
    // The first five characters include the colon, so "https:" does not match: its first five are
    // "https".
    return url && equalsIgnoringAsciiCase(url->absoluteText().substr(0, 5), "http:");
}

// What makes a request go out unsigned, or signed with nothing: sign shows such requests with a
// warning for each (it is also the tool to see what the library does with odd input), send
// refuses them.
std::vector<std::string> signingProblems(const TQURLRequestSigner& signer,
                                         const TQCredential& credential, const URLRequest& request,
                                         Date timestamp) {
    // The order counts: when problems are refused, signFromOptions reports the first one alone.
    std::vector<std::string> problems;
    const std::int32_t method = signer.signatureMethod();
    const Text name = signer.signatureMethodString();
    // A method without a name counts as not RSA; the branch for a missing implementation comes
    // first in the chain below.
    const bool isRSA = name && name->rfind("RSA-", 0) == 0;
    if (!credential.consumerKey() || credential.consumerKey()->empty()) {
        problems.emplace_back("no consumer key (--consumer-key, --credentials or --profile)");
    }
    // At most one branch applies, so a method without an implementation is not also blamed for a
    // missing key or secret.
    if (signer.signer() == nullptr) {
        problems.push_back("signature method " + std::to_string(method) +
                           " has no implementation; the request carries no signature");
    } else if (isRSA && credential.rsaPrivateKeyError()) {
        problems.push_back(*name + " needs an RSA private key (" +
                           *credential.rsaPrivateKeyError() +
                           "); the request carries no signature");
    } else if (!isRSA && !credential.consumerSecret()) {
        problems.emplace_back(
            method == TQSignatureMethodPlainText &&
                    signer.parameterNormalization() == TQParameterNormalizationLegacy
                ? "PLAINTEXT without a consumer secret (TQOAUTH_CONSUMER_SECRET); the request "
                  "carries no signature"
                : "no consumer secret (TQOAUTH_CONSUMER_SECRET); signing with an empty key");
    }
    // RSA methods sign with the private key and use no token secret, so a token alone is enough
    // for them.
    if (!isRSA && credential.oauthToken() && !credential.oauthTokenSecret()) {
        problems.emplace_back("a token without its secret (TQOAUTH_TOKEN_SECRET)");
    }
    // Only the header placement writes an Authorization field; with query or body the one from -H
    // does not collide.
    if (signer.parameterPlacement() == TQParameterPlacementHeader &&
        request.headerField("Authorization")) {
        problems.emplace_back("the Authorization header given with -H would be replaced");
    }
    if (!isSigned64Seconds(timestamp)) {
        problems.emplace_back(
            "the timestamp is not a finite number of seconds inside the "
            "signed 64-bit range");
    }
    return problems;
}

// Kept out of signingProblems, so that it stays a warning where those problems are refused.
void warnAboutPlainText(const TQURLRequestSigner& signer, const URLRequest& request) {
    if (signer.signatureMethod() == TQSignatureMethodPlainText && isPlainHttp(request.url())) {
        std::cerr << "tqoauth: warning: PLAINTEXT over plain http sends the secrets in the clear\n";
    }
}

// The preset of --provider, under the options given on the command line.
void applyProvider(RequestOptions& options) {
    const Provider provider = providerNamed(options.provider);
    // Asks whether --realm was given, not what it holds. Comes first, so that a refusal leaves the
    // options untouched.
    checkRealm(provider, options.realmOption->count() > 0);
    if (provider.signatureMethod && options.signatureMethodOption->count() == 0) {
        options.signatureMethod = *provider.signatureMethod;
    }
    if (provider.placement && options.placementOption->count() == 0) {
        options.placement = *provider.placement;
    }
    // A preset can only switch this on: --no-version stays in force with a provider that includes
    // the version.
    if (!provider.includesVersion) options.noVersion = true;
    // An absent normalization compares unequal to "legacy" and changes nothing. --rfc5849 is how
    // the command line holds off a legacy preset.
    if (provider.normalization == "legacy" && !options.rfc5849) options.legacy = true;
}

}  // namespace

// The options are bound by reference and filled during parsing, so the RequestOptions object must
// stay alive and at the same address until parsing and its callback are over.
void addRequestOptions(CLI::App& command, RequestOptions& options) {
    command.add_option("URL", options.url, "The request URL")->required();
    options.methodOption = command.add_option("-X,--request", options.method,
                                              "HTTP method (default GET, or POST with a body)");
    // An option bound to a vector would otherwise take several words after one flag, and -H 'A: b'
    // URL would swallow the URL. Without extra arguments each flag takes one value, and TakeAll
    // collects the repeated flags. The other repeatable options below need the same pair.
    command.add_option("-H,--header", options.headers, "Header field 'Name: value' (repeatable)")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command
        .add_option("-d,--data", options.data,
                    "Form body TEXT or @FILE (repeatable, joined with &); adds a form "
                    "Content-Type unless -H gives one")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command
        .add_option("--data-urlencode", options.dataURLEncode,
                    "Form data with the value percent-encoded: name=value, =value, value, "
                    "@FILE or name@FILE (repeatable; after any -d)")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command
        .add_option("-F,--form", options.formParts,
                    "multipart/form-data part name=value or name=@FILE (repeatable; never "
                    "signed, as RFC 5849 says)")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    options.dataBinaryOption = command.add_option(
        "--data-binary", options.dataBinary, "Body bytes exactly, TEXT or @FILE; adds no header");
    options.applicationIDOption =
        command.add_option("--app-id", options.applicationID, "Append an application_id parameter");
    options.signatureMethodOption =
        command.add_option("--signature-method", options.signatureMethod,
                           "HMAC-SHA1 (default), HMAC-SHA256, HMAC-SHA512, RSA-SHA1, RSA-SHA256, "
                           "RSA-SHA512, PLAINTEXT or an integer");
    options.timestampOption = command.add_option(
        "--timestamp", options.timestamp, "oauth_timestamp as seconds since 1970 (default now)");
    // An offset shifts the current time and means nothing beside a fixed one, so giving both is a
    // parse error. The timestamp option must exist before this line.
    addTimestampOffsetOption(command, options.timestampOffset)->excludes(options.timestampOption);
    options.nonceOption = command.add_option("--nonce", options.nonce, "Fixed oauth_nonce");
    options.consumerKeyOption =
        command.add_option("--consumer-key", options.consumerKey, "OAuth consumer key");
    options.tokenOption = command.add_option("--token", options.token, "OAuth token");
    options.credentialsFileOption = command.add_option(
        "--credentials", options.credentialsFile,
        "File of name = value lines: consumer_key, consumer_secret, token, token_secret");
    options.profileOption = command.add_option(
        "--profile", options.profile,
        "Read the credentials of this profile (${XDG_CONFIG_HOME:-~/.config}/tqoauth/NAME; "
        "\"default\" is read when it exists)");
    command.add_flag("--rfc5849", options.rfc5849,
                     "Normalize parameters as RFC 5849 says (the default)");
    command.add_flag("--legacy", options.legacy,
                     "Sign pieces as written, the library's default normalization");
    options.realmOption = command.add_option("--realm", options.realm,
                                             "Name this realm first in the header (unsigned)");
    options.callbackOption = command.add_option(
        "--callback", options.callback, "oauth_callback: a URL, or oob (temporary credentials)");
    options.verifierOption =
        command.add_option("--verifier", options.verifier, "oauth_verifier (token credentials)");
    command
        .add_option("--oauth-param", options.oauthParams,
                    "Another protocol parameter NAME=VALUE, oauth_... or xoauth_... (repeatable)")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command.add_flag("--no-version", options.noVersion, "Leave oauth_version out");
    options.placementOption =
        command
            .add_option("--placement", options.placement,
                        "Where the parameters go: header (default), query or body")
            ->check(CLI::IsMember({"header", "query", "body"}));
    options.rsaKeyFileOption = command.add_option(
        "--rsa-key", options.rsaKeyFile,
        "RSA private key in PEM for the RSA methods (readable only by its owner)");
    command.add_flag("--body-hash", options.bodyHash,
                     "Add oauth_body_hash to a body that is not a form");
    const CLI::Option* providerOption = command.add_option(
        "--provider", options.provider,
        "Take the signature method, placement, oauth_version and normalization of this known "
        "provider (tqoauth providers lists them); the options given here win");
    // Runs once this command's options are parsed, when their counts are final, and before the
    // options are used for signing. The option pointer is captured by value, as the local variable
    // is gone by then.
    command.parse_complete_callback([&options, providerOption] {
        if (providerOption->count() == 0) return;
        try {
            applyProvider(options);
        } catch (const BadInput& failure) {
            // Rethrown as the parser's own error type, so that a wrong provider is reported like
            // any other bad option.
            throw CLI::ValidationError("--provider", failure.what());
        }
    });
    command.footer(
        "Secrets come from the environment (TQOAUTH_CONSUMER_SECRET, TQOAUTH_TOKEN_SECRET) or "
        "from --credentials, never from the command line.");
}

// Tells whether a body option will consume standard input, by the same rules as formData,
// buildRequest and urlEncodedData; a change to how those read "@" has to be made here too.
bool readsStandardInput(const RequestOptions& options) {
    const auto fromStandardInput = [](const std::string& item) { return item == "@-"; };
    if (std::any_of(options.data.begin(), options.data.end(), fromStandardInput)) return true;
    if (options.dataBinaryOption->count() > 0 && fromStandardInput(options.dataBinary)) {
        return true;
    }
    return std::any_of(
        options.dataURLEncode.begin(), options.dataURLEncode.end(), [](const std::string& item) {
            const std::size_t equals = item.find('=');
            const std::size_t at = item.find('@');
            // The "@" must come before any "=", and "@-" must be the rest of the item: "name@-"
            // reads standard input, while "name=@-" is a plain value and "@-x" a file called "-x".
            return at != std::string::npos && (equals == std::string::npos || at < equals) &&
                   item.compare(at, std::string::npos, "@-") == 0;
        });
}

// The --data-binary @FILE that can go out straight from disk, opened: a regular file whose
// bytes no signature reads (its Content-Type is given and no form, or RFC 5849 normalization
// reads no body without a form Content-Type). Absent otherwise.
std::optional<StreamedBody> streamableFile(const RequestOptions& options) {
    const std::string& item = options.dataBinary;
    // Literal text has no file to stream, a lone "@" names none, and "@-" is standard input; all
    // of them go the way of buildRequest, which reads the body into memory.
    if (options.dataBinaryOption->count() == 0 || item.size() < 2 || item[0] != '@' ||
        item == "@-") {
        return std::nullopt;
    }
    Text contentType;
    for (const std::string& header : options.headers) {
        const auto [name, value] = parseHeader(header);
        // With several Content-Type fields the last one counts. A malformed -H already throws
        // here, before buildRequest sees it.
        if (equalsIgnoringAsciiCase(name, "Content-Type")) contentType = value;
    }
    if (contentType) {
        if (detail::isFormContentType(contentType)) return std::nullopt;
    } else if (options.legacy) {
        return std::nullopt;  // without header fields, the legacy normalization reads a form
    }
    return openStreamedBody(item.substr(1));
}

// The order of the steps carries meaning: the streamed file is settled before the request, the key
// before the signer, and the problems before signing. With refuseProblems the first problem
// throws; without it each one becomes a warning and signing goes on.
SignedRequest signFromOptions(const RequestOptions& options, bool refuseProblems,
                              bool streamLargeBodies) {
    SignedRequest signed_;
    if (streamLargeBodies) signed_.streamedBody = streamableFile(options);
    // Told whether a file is streamed, so that the same file is not read into memory as well.
    const URLRequest request = buildRequest(options, signed_.streamedBody.has_value());
    signed_.signatureMethod = parseSignatureMethod(options.signatureMethod);
    const Text timestampText = given(options.timestampOption, options.timestamp);
    // Read after buildRequest, which may wait for standard input, so that the wait does not age
    // the timestamp. One reading serves both the signature and sentTimestamp, which therefore
    // agree.
    const std::int64_t now = shiftedNow(options.timestampOffset);
    const Date timestamp = timestampText ? parseTimestamp(*timestampText) : static_cast<Date>(now);
    if (!timestampText) {
        signed_.sentTimestamp = SentTimestamp{now, options.timestampOffset};
    } else if (isSigned64Seconds(timestamp)) {
        // Truncated, as the signer writes it.
        signed_.sentTimestamp = SentTimestamp{static_cast<std::int64_t>(timestamp), std::nullopt};
    }
    signed_.credential =
        loadCredential({given(options.consumerKeyOption, options.consumerKey),
                        given(options.tokenOption, options.token),
                        given(options.credentialsFileOption, options.credentialsFile),
                        given(options.profileOption, options.profile)});

    // Text that is no usable key does not throw here; signingProblems finds it through
    // rsaPrivateKeyError() when an RSA method is chosen.
    if (const Text keyFile = given(options.rsaKeyFileOption, options.rsaKeyFile)) {
        setRSAPrivateKeyFromFile(*signed_.credential, *keyFile);
    }

    TQURLRequestSigner signer(signed_.credential);
    signer.setSignatureMethod(signed_.signatureMethod);
    signed_.normalization =
        options.legacy ? TQParameterNormalizationLegacy : TQParameterNormalizationRFC5849;
    signer.setParameterNormalization(signed_.normalization);
    // Letters and digits pass every common server's nonce check.
    signer.setNonceForm(TQNonceFormAlphanumeric);
    signer.setRealm(given(options.realmOption, options.realm));
    applyProtocolOptions(options, signer);
    if (signed_.streamedBody && signer.bodyHash()) {
        // Hashed as it is read, like the upload that follows: memory stays flat.
        const Text hash = streamedBodyHash(*signed_.streamedBody, signer.signatureMethod());
        // The request holds no body when the file is streamed, so the signer has nothing to hash
        // itself. Its own hashing is turned off and the finished hash goes in as an ordinary
        // protocol parameter.
        signer.setBodyHash(false);
        if (hash) (void)signer.setProtocolParameter("oauth_body_hash", hash);
    }
    // Copied back from the signer after the streamed hash is settled: for a streamed file bodyHash
    // is then false, and a hash that was added shows up among additionalParameters.
    signed_.placement = signer.parameterPlacement();
    signed_.bodyHash = signer.bodyHash();
    signed_.additionalParameters = signer.additionalProtocolParameters();
    const std::vector<std::string> problems =
        signingProblems(signer, *signed_.credential, request, timestamp);
    if (refuseProblems && !problems.empty()) {
        throw BadInput(problems.front() + "; not sent (sign shows what would be signed)");
    }
    for (const std::string& problem : problems) {
        std::cerr << "tqoauth: warning: " << problem << '\n';
    }
    warnAboutPlainText(signer, request);

    const Text applicationID = given(options.applicationIDOption, options.applicationID);
    const Text nonce = given(options.nonceOption, options.nonce);
    signed_.result = signer.signingResultForRequest(request, applicationID, timestamp, nonce);
    // A signing failure is no BadInput but a std::runtime_error, with the signer's own reason when
    // it gives one.
    if (!signed_.result.request) {
        throw std::runtime_error(signed_.result.error.value_or("the request could not be signed"));
    }
    return signed_;
}

}  // namespace tqoauth::cli
