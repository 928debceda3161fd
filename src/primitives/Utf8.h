// UTF-8 validation, for deciding whether a body can be read as text.
#ifndef TQOAUTH_SRC_PRIMITIVES_UTF8_H
#define TQOAUTH_SRC_PRIMITIVES_UTF8_H

#include <string_view>

namespace tqoauth::detail {

// Whether `bytes` is well-formed UTF-8 (RFC 3629): no overlong forms, no encoded surrogates,
// nothing above U+10FFFF, no truncated sequence.
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_UTF8_H
