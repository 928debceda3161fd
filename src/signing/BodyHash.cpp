/*
 * Computes the Base64 body hash with the signature method's digest, from a request's body in
 * memory or from a stream read in blocks.
 */
#include "signing/BodyHash.h"

#include <tqoauth/TQBodyHash.h>

#include <array>

#include "primitives/Base64.h"
#include "primitives/Hash.h"
#include "primitives/OptionalText.h"

namespace tqoauth::detail {

bool takesBodyHash(RequestKind kind, const SignatureMethod* method) {
    return method != nullptr && method->digest && !kind.form;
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

namespace tqoauth {

Text bodyHashOfStream(std::int32_t signatureMethod, std::istream& body) {
    const detail::SignatureMethod* method = detail::findSignatureMethod(signatureMethod);
    if (method == nullptr || !method->digest) return std::nullopt;
    detail::StreamedDigest digest(*method->digest);
    std::array<char, 65536> buffer;
    // The last, short block makes read() fail but still counts its bytes, so gcount() keeps the
    // loop going: 70000 bytes arrive as 65536 and 4464, and a third read ends it.
    while (body.read(buffer.data(), buffer.size()) || body.gcount() > 0) {
        digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(body.gcount())));
    }
    // Only a stream read to its end gives a hash; one that stopped earlier gives std::nullopt, not
    // the hash of a partial body.
    if (body.bad() || !body.eof()) return std::nullopt;
    const std::optional<detail::Digest> result = digest.finish();
    if (!result) return std::nullopt;
    std::string base64;
    detail::appendBase64(base64, result->bytes.data(), result->size);
    return base64;
}

}  // namespace tqoauth
