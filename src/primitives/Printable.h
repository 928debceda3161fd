// Text from a user or a server, made safe to echo on a terminal or in a message.
#ifndef TQOAUTH_SRC_PRIMITIVES_PRINTABLE_H
#define TQOAUTH_SRC_PRIMITIVES_PRINTABLE_H

#include <string>
#include <string_view>

namespace tqoauth::detail {

// `text` with every control byte (below 0x20, and DEL) written as \xNN, so that an echoed URL
// or Location header cannot move the cursor, retitle the terminal or fake a line.
inline std::string printable(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            shown += "\\x";
            shown += kDigits[byte >> 4];
            shown += kDigits[byte & 0x0f];
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_PRINTABLE_H
