/*
 * Decodes in one forward pass, copying plain runs whole and looking hexadecimal digits up in a
 * table built at compile time; the string form allocates the input's length, then trims to what
 * was written.
 */
#include "primitives/FormDecoding.h"

#include <algorithm>
#include <array>

#include "primitives/Ascii.h"

namespace tqoauth::detail {
namespace {

constexpr std::array<int, 256> makeHexValues() {
    std::array<int, 256> values{};
    for (int c = 0; c < 256; ++c) values[c] = hexDigitValue(static_cast<char>(c));
    return values;
}

constexpr std::array<int, 256> kHexValues = makeHexValues();

}  // namespace

char* writePercentDecoded(char* out, std::string_view text, bool plusIsSpace) {
    const char* in = text.data();
    const char* const end = in + text.size();
    while (true) {
        // The run up to the next escape or "+" is copied whole.
        const char* special = in;
        while (special != end && *special != '%' && (*special != '+' || !plusIsSpace)) ++special;
        out = std::copy(in, special, out);
        if (special == end) return out;
        if (*special == '+') {
            *out++ = ' ';
            in = special + 1;
            continue;
        }
        // A text ending in "%4" leaves 2 characters here, so this must precede the reads of
        // special[1] and special[2].
        if (end - special < 3) return nullptr;
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
        const int high = kHexValues[static_cast<unsigned char>(special[1])];
        const int low = kHexValues[static_cast<unsigned char>(special[2])];
        // For "%2F", high is 2 and low 15, giving 2 * 16 + 15 = 47, a "/".
        if (high < 0 || low < 0) return nullptr;
        *out++ = static_cast<char>((high << 4) | low);
        in = special + 3;
    }
}

std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace) {
    std::string decoded(text.size(), '\0');
    const char* end = writePercentDecoded(decoded.data(), text, plusIsSpace);
    if (end == nullptr) return std::nullopt;
    decoded.resize(static_cast<std::size_t>(end - decoded.data()));
    return decoded;
}

}  // namespace tqoauth::detail
