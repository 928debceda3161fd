/*
 * Passes each step of a digest to the backend the variant has held since construction; the
 * one-call form feeds everything at once.
 */
#include "primitives/Hash.h"

#include <variant>

namespace tqoauth::detail {

void StreamedDigest::update(std::string_view bytes) {
    std::visit([bytes](auto& backend) { backend.update(bytes); }, _backend);
}

std::optional<Digest> StreamedDigest::finish() {
    return std::visit([](auto& backend) { return backend.finish(); }, _backend);
}

const std::string& StreamedDigest::failure() const {
    // Without the spelled-out return type the lambda would return a copy, and the reference handed
    // out would dangle.
    return std::visit([](const auto& backend) -> const std::string& { return backend.failure(); },
                      _backend);
}

std::optional<Digest> digestOf(DigestAlgorithm algorithm, std::string_view bytes,
                               std::string& failure) {
    StreamedDigest digest(algorithm);
    digest.update(bytes);
    std::optional<Digest> result = digest.finish();
    if (!result) failure = digest.failure();
    return result;
}

}  // namespace tqoauth::detail
