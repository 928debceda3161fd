#include "primitives/FormDecoding.h"

#include "primitives/Ascii.h"

namespace tqoauth::detail {

char* writePercentDecoded(char* out, std::string_view text, bool plusIsSpace) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && plusIsSpace) {
            *out++ = ' ';
        } else if (c != '%') {
            *out++ = c;
        } else {
            if (i + 2 >= text.size()) return nullptr;
            const int high = hexDigitValue(text[i + 1]);
            const int low = hexDigitValue(text[i + 2]);
            if (high < 0 || low < 0) return nullptr;
            *out++ = static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return out;
}

std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace) {
    std::string decoded(text.size(), '\0');
    const char* end = writePercentDecoded(decoded.data(), text, plusIsSpace);
    if (end == nullptr) return std::nullopt;
    decoded.resize(static_cast<std::size_t>(end - decoded.data()));
    return decoded;
}

}  // namespace tqoauth::detail
