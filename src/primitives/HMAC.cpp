#include "primitives/HMAC.h"

#include <variant>

namespace tqoauth::detail {

// Out of line: inlined into the base-string writer's loop, the dispatch makes the compiler stop
// inlining that loop into its caller, which costs more than the call.
void HMAC::update(std::string_view bytes) {
    std::visit([bytes](auto& backend) { backend.update(bytes); }, _backend);
}

std::optional<Digest> HMAC::finish() {
    return std::visit([](auto& backend) { return backend.finish(); }, _backend);
}

const std::string& HMAC::failure() const {
    return std::visit([](const auto& backend) -> const std::string& { return backend.failure(); },
                      _backend);
}

}  // namespace tqoauth::detail
