// ASCII case-insensitive comparison for the command's protocol texts, independent of locale.
#ifndef TQOAUTH_TOOLS_TEXTCASE_H
#define TQOAUTH_TOOLS_TEXTCASE_H

#include <string_view>

namespace tqoauth::cli {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_TEXTCASE_H
