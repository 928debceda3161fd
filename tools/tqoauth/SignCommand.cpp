#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "Commands.h"
#include "Errors.h"
#include "Explanation.h"
#include "RequestOptions.h"

namespace tqoauth::cli {
namespace {

struct SignOptions {
    RequestOptions request;
    bool explain = false;
    bool json = false;
};

nlohmann::json textOrNull(const Text& text) { return text ? nlohmann::json(*text) : nullptr; }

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
    const SignedRequest signed_ = signFromOptions(options.request, false);
    if (options.json) {
        // Invalid UTF-8 in a text is replaced rather than failing the output.
        std::cout << asJson(signed_).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                  << '\n';
    } else if (options.explain) {
        printSigningSteps(std::cout, signed_);
    } else if (signed_.placement == TQParameterPlacementHeader) {
        std::cout << "Authorization: "
                  << signed_.result.request->headerField("Authorization").value_or("") << '\n';
    } else {
        printPlacedParameters(std::cout, signed_);
    }
    return kExitSuccess;
}

}  // namespace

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
    return [options] { return runSign(*options); };
}

}  // namespace tqoauth::cli
