// Known providers: the endpoints and signing options each needs, read from providers.json,
// installed with the command.
#ifndef TQOAUTH_TOOLS_PROVIDERS_H
#define TQOAUTH_TOOLS_PROVIDERS_H

#include <tqoauth/Types.h>

#include <string>
#include <vector>

namespace tqoauth::cli {

// One entry of providers.json. An absent field leaves the command's own default (or the
// option given) in place: the provider has no such endpoint, or the entry does not know it.
struct Provider {
    std::string name;  // the lower-case id --provider takes
    std::string title;
    std::string documentation;  // the provider's developer documentation the entry follows
    Text requestTokenURL;
    Text authorizeURL;
    Text accessTokenURL;
    Text signatureMethod;  // as --signature-method takes it
    Text placement;        // header, query or body
    bool includesVersion = true;
    bool needsRealm = false;  // "realm": "required": --realm must be given
    Text normalization;       // rfc5849 or legacy
};

// Every entry of providers.json, in the file's order: the file installed beside the command
// (../share/tqoauth/providers.json from the executable), else the source tree's. Throws
// std::runtime_error when neither can be read or the file is malformed.
[[nodiscard]] std::vector<Provider> knownProviders();

// The entry named `name`; throws BadInput naming the known ones when there is none.
[[nodiscard]] Provider providerNamed(const std::string& name);

// Throws BadInput when `provider` needs a realm and none was given.
void checkRealm(const Provider& provider, bool realmGiven);

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_PROVIDERS_H
