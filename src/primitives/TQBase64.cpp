/*
 * Puts string-based Base64 functions over the internal byte-level encoder and decoder; empty text
 * decodes to an empty string without reaching the decoder.
 */
#include <tqoauth/TQBase64.h>

#include "primitives/Base64.h"

namespace tqoauth {

std::string base64EncodedString(std::string_view bytes) {
    std::string text;
    detail::appendBase64(text, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return text;
}

std::optional<std::string> base64DecodedString(std::string_view text) {
    if (text.empty()) return std::string();
    return detail::decodedBase64(text);
}

}  // namespace tqoauth
