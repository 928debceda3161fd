// Text from the user or a server, made safe to echo on a terminal.
#ifndef TQOAUTH_TOOLS_PRINTABLE_H
#define TQOAUTH_TOOLS_PRINTABLE_H

#include <string>
#include <string_view>

namespace tqoauth::cli {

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

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_PRINTABLE_H
