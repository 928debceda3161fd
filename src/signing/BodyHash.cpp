#include "signing/BodyHash.h"

#include "primitives/Base64.h"
#include "primitives/Hash.h"
#include "signing/OptionalText.h"
#include "signing/RequestKind.h"

namespace tqoauth::detail {

bool takesBodyHash(const URLRequest& request, const SignatureMethod* method) {
    return method != nullptr && method->digest &&
           !isFormContentType(request.headerField("Content-Type"));
}

std::optional<std::string> bodyHash(const URLRequest& request, const SignatureMethod& method,
                                    std::string& failure) {
    const std::optional<Digest> digest =
        digestOf(*method.digest, viewOrEmpty(request.body()), failure);
    if (!digest) return std::nullopt;
    std::string base64;
    appendBase64(base64, digest->bytes.data(), digest->size);
    return base64;
}

}  // namespace tqoauth::detail
