/*
 * Quotes client text for messages, escaping byte by byte after cutting it to length.
 */
#include "verify/DetailText.h"

#include "primitives/Ascii.h"

namespace tqoauth::detail {

void appendQuoted(std::string& out, std::string_view text) {
    // The limit counts input bytes: 64 escaped ones give 192 characters, 197 with quotes and dots.
    const bool cut = text.size() > kMostQuotedBytes;
    if (cut) text = text.substr(0, kMostQuotedBytes);
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\' && c != '%') {
            out += c;
            continue;
        }
        // A line feed, 0x0A, becomes %0A.
        out += '%';
        out += kUpperHexDigits[byte >> 4];
        out += kUpperHexDigits[byte & 15];
    }
    out += '"';
    if (cut) out += "...";
}

std::string quoted(std::string_view text) {
    std::string out;
    appendQuoted(out, text);
    return out;
}

}  // namespace tqoauth::detail
