/*
 * Loads the provider list from a JSON file and looks up entries by name. providersFile picks the
 * file, knownProviders parses it, and providerFrom turns each entry into a Provider, using
 * optionalText for fields that may be missing. Nothing is cached: each providerNamed call reads
 * the file again. A broken list raises runtime_error, while a wrong name or a missing realm from
 * the user raises BadInput.
 */
#include "Providers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Errors.h"
#include "Printable.h"

namespace tqoauth::cli {
namespace {

// Beside the installed command first; the source tree's file serves a command run from the
// build tree.
std::filesystem::path providersFile() {
    std::error_code error;
    // On Linux this link names the running binary itself, however the command was started, so the
    // relative path below does not depend on the working directory. If the link cannot be read,
    // the source tree's path is used.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        std::filesystem::path installed =
            executable.parent_path() / TQOAUTH_PROVIDERS_FROM_EXECUTABLE;
        if (std::filesystem::exists(installed, error)) return installed;
    }
    return TQOAUTH_PROVIDERS_SOURCE;
}

// The text of `field`, absent when the entry leaves it out; throws when it is none of
// `allowed` (when given).
Text optionalText(const nlohmann::json& entry, const char* field,
                  std::initializer_list<const char*> allowed = {}) {
    // Only a missing field counts as absent. One that is present but null or not a string makes
    // get() throw.
    if (!entry.contains(field)) return std::nullopt;
    std::string value = entry.at(field).get<std::string>();
    if (allowed.size() == 0) return value;
    for (const char* choice : allowed) {
        if (value == choice) return value;
    }
    // For example, a placement of "cookie" gives: placement cannot be "cookie". knownProviders
    // puts the file's path in front.
    throw std::runtime_error(std::string(field) + " cannot be \"" + value + "\"");
}

Provider providerFrom(const nlohmann::json& entry) {
    Provider provider;
    // at() throws when the key is missing, which makes name, title and documentation mandatory.
    provider.name = entry.at("name").get<std::string>();
    provider.title = entry.at("title").get<std::string>();
    provider.documentation = entry.at("documentation").get<std::string>();
    provider.requestTokenURL = optionalText(entry, "request_token_url");
    provider.authorizeURL = optionalText(entry, "authorize_url");
    provider.accessTokenURL = optionalText(entry, "access_token_url");
    provider.signatureMethod = optionalText(entry, "signature_method");
    provider.placement = optionalText(entry, "placement", {"header", "query", "body"});
    provider.includesVersion = entry.value("include_version", true);
    // "required" is the one value accepted, so the field's presence alone means that a realm is
    // needed; any other text throws and does not pass as "not needed".
    provider.needsRealm = optionalText(entry, "realm", {"required"}).has_value();
    provider.normalization = optionalText(entry, "normalization", {"rfc5849", "legacy"});
    return provider;
}

}  // namespace

std::vector<Provider> knownProviders() {
    const std::filesystem::path path = providersFile();
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot read the provider list " + path.string());
    std::vector<Provider> providers;
    try {
        const nlohmann::json entries = nlohmann::json::parse(file);
        // Converting to array_t makes a top level that is not an array throw; looping over the
        // JSON value directly would also accept an object and walk its values.
        for (const nlohmann::json& entry : entries.get<nlohmann::json::array_t>()) {
            providers.push_back(providerFrom(entry));
        }
    } catch (const std::exception& e) {
        // Syntax errors, missing keys and refused values all end here, so the message names the
        // file as well as the problem. One bad entry fails the whole list.
        throw std::runtime_error(path.string() + ": " + e.what());
    }
    return providers;
}

Provider providerNamed(const std::string& name) {
    const std::vector<Provider> providers = knownProviders();
    const auto named =
        std::find_if(providers.begin(), providers.end(),
                     [&name](const Provider& provider) { return provider.name == name; });
    if (named != providers.end()) return *named;
    std::string names;
    for (const Provider& provider : providers) names += (names.empty() ? "" : ", ") + provider.name;
    // The name comes from the user, so its control bytes are escaped before it is echoed.
    throw BadInput("unknown provider \"" + printable(name) + "\" (known: " + names + ")");
}

// Checks only that a realm was given, not its text; a provider without the need accepts both
// cases.
void checkRealm(const Provider& provider, bool realmGiven) {
    if (provider.needsRealm && !realmGiven) {
        throw BadInput("--realm is needed for " + provider.title);
    }
}

}  // namespace tqoauth::cli
