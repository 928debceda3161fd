// Telling whether a text is printable ASCII, sixteen bytes a step where the processor allows.
#ifndef TQOAUTH_SRC_PRIMITIVES_PRINTABLEASCII_H
#define TQOAUTH_SRC_PRIMITIVES_PRINTABLEASCII_H

#include <string_view>

namespace tqoauth::detail {

// Whether every byte of `text` is printable ASCII (0x20 to 0x7E) or a tab.
[[nodiscard]] bool isPrintableAsciiOrTab(std::string_view text);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_PRINTABLEASCII_H
