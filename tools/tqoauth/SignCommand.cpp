/*
 * Registers the sign command and runs it: the request is signed once from the parsed options, then
 * set against the provider's base string or signature when either is given, and the outcome goes
 * to standard output. addSignCommand binds the command line to a shared SignOptions, which the
 * returned runner hands to runSign. Both comparisons finish before the first write to standard
 * output, so input they reject by throwing leaves no partial result there. JSON output takes
 * precedence over the explanation, which either provider option turns on by itself.
 */
#include <unistd.h>

#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "BoundedRead.h"
#include "Commands.h"
#include "Errors.h"
#include "Explanation.h"
#include "RequestOptions.h"
#include "ServerComparison.h"
#include "VariantSearch.h"

namespace tqoauth::cli {
namespace {

// The option pointers let runSign tell an option given with an empty value from one not given,
// which the strings alone cannot show. They are null until addSignCommand sets them, and runSign
// dereferences them unchecked.
struct SignOptions {
    RequestOptions request;
    bool explain = false;
    bool json = false;
    std::string serverBaseString;  // TEXT, @FILE or @- as given
    std::string serverSignature;
    CLI::Option* serverBaseStringOption = nullptr;
    CLI::Option* serverSignatureOption = nullptr;
};

// 16 MiB, that is 16 * 1048576 = 16777216 bytes. It bounds a file and standard input alike, not a
// TEXT given on the command line.
constexpr std::size_t kLargestBaseStringFile = std::size_t{16} << 20;

// The text of --server-base-string: as given, or the content of @FILE (@- standard input)
// without its final line break.
std::string readServerText(const std::string& given) {
    // TEXT comes back untouched, trailing line breaks included; only what is read below gets
    // trimmed.
    if (given.empty() || given[0] != '@') return given;
    // "@-" is tested first, so a file that is itself named "-" has to be given as "@./-".
    std::string text =
        given == "@-"
            ? readBoundedStream(STDIN_FILENO, kLargestBaseStringFile, "provider's base string")
            : readBoundedFile(given.substr(1), "base string file", kLargestBaseStringFile);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The loop above drops a whole run of CR and LF, so "GET&a&b\r\n\n" comes back as "GET&a&b".
    return text;
}

// An absent text becomes null while a present but empty one stays "", so a reader of the JSON can
// tell them apart.
nlohmann::json textOrNull(const Text& text) { return text ? nlohmann::json(*text) : nullptr; }

// Needs a result that holds a request, since it is dereferenced unchecked. Headers and protocol
// parameters become arrays of [name, value] pairs rather than objects, which keeps their order and
// any repeated name. The body is written in base64 because its bytes need not be valid UTF-8.
nlohmann::json asJson(const SignedRequest& signed_) {
    const TQSigningResult& result = signed_.result;
    const URLRequest& request = *result.request;
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : request.headerFields()) headers.push_back({name, value});
    nlohmann::json parameters = nlohmann::json::array();
    for (const auto& [name, value] : signed_.additionalParameters) {
        parameters.push_back({name, value});
    }
    return {
        {"method", request.method()},
        {"url", request.url() ? nlohmann::json(request.url()->absoluteText()) : nullptr},
        {"headers", headers},
        {"body_base64",
         request.body() ? nlohmann::json(base64EncodedString(*request.body())) : nullptr},
        {"authorization", textOrNull(request.headerField("Authorization"))},
        {"normalized_parameters", textOrNull(result.normalizedParameters)},
        {"base_string", textOrNull(result.signatureBaseString)},
        {"signature", textOrNull(result.signature)},
        {"signature_method", signatureMethodLabel(signed_.signatureMethod)},
        {"normalization",
         signed_.normalization == TQParameterNormalizationRFC5849 ? "rfc5849" : "legacy"},
        {"placement", std::string(placementName(signed_.placement))},
        {"body_hash", signed_.bodyHash},
        {"protocol_parameters", parameters},
    };
}

int runSign(const SignOptions& options) {
    // Standard input can be read only once, so the clash is refused before signing, while neither
    // side has started reading.
    if (options.serverBaseStringOption->count() > 0 && options.serverBaseString == "@-" &&
        readsStandardInput(options.request)) {
        throw BadInput(
            "--server-base-string @- and the body both read standard input: give one of them "
            "as a file");
    }
    const SignedRequest signed_ = signFromOptions(options.request, false);
    // Optional rather than empty by default: the output below tests whether a text was given, so
    // an empty one is still compared and reported.
    std::optional<std::string> theirBaseString;
    std::vector<AdvisedDifference> differences;
    if (options.serverBaseStringOption->count() > 0) {
        theirBaseString = readServerText(options.serverBaseString);
        differences = compareWithProvider(signed_, options.request, *theirBaseString);
    }
    std::optional<SignatureSearch> search;
    if (options.serverSignatureOption->count() > 0) {
        search = searchVariants(signed_, options.request, options.serverSignature);
    }
    if (options.json) {
        nlohmann::json document = asJson(signed_);
        if (theirBaseString) {
            // Added only when the comparison ran, so a missing key means that nothing was
            // compared, not that the base strings are equal.
            document["provider_base_string"] = *theirBaseString;
            document["differences"] = comparisonJson(differences);
        }
        if (search) {
            document["provider_signature"] = search->providerSignature;
            document["signature_search"] = searchJson(*search);
        }
        // Invalid UTF-8 in a text is replaced rather than failing the output.
        std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    } else if (options.explain || theirBaseString || search) {
        printSigningSteps(std::cout, signed_);
        if (theirBaseString) printComparison(std::cout, *theirBaseString, differences);
        if (search) printSearch(std::cout, *search);
    } else if (signed_.placement == TQParameterPlacementHeader) {
        std::cout << "Authorization: "
                  << signed_.result.request->headerField("Authorization").value_or("") << '\n';
    } else {
        printPlacedParameters(std::cout, signed_);
    }
    return kExitSuccess;
}

}  // namespace

// CLI11 stores parsed values through references into *options, so the struct must outlive this
// function. The runner's captured shared_ptr keeps it alive, which means the caller has to hold
// the runner until parsing is done.
CommandRunner addSignCommand(CLI::App& app) {
    auto options = std::make_shared<SignOptions>();
    CLI::App* command =
        app.add_subcommand("sign",
                           "Sign a request and print its Authorization header (or the "
                           "URL or body that carries the parameters)");
    addRequestOptions(*command, options->request);
    command->add_flag("--explain", options->explain,
                      "Also print the normalized parameters, base string and signature");
    command->add_flag("--json", options->json,
                      "Print one JSON object describing the signed request");
    options->serverBaseStringOption = command->add_option(
        "--server-base-string", options->serverBaseString,
        "The provider's signature base string, TEXT or @FILE (@- standard input): with the "
        "explanation, how it differs from ours and what to change");
    options->serverSignatureOption = command->add_option(
        "--server-signature", options->serverSignature,
        "The provider's signature of this request: with the explanation, which variant of "
        "the signing gives it (needs --nonce and --timestamp)");
    return [options] { return runSign(*options); };
}

}  // namespace tqoauth::cli
