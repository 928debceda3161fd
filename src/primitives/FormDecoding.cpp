#include "primitives/FormDecoding.h"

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
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = in + text.size();
    const unsigned char plus = plusIsSpace ? ' ' : '+';
    // Escapes and plain bytes alternate unpredictably in form values, so each step chooses
    // its byte and its length by arithmetic rather than by branching; it reads three bytes, so
    // the last two are decoded one by one.
    bool broken = false;
    while (end - in >= 3) {
        const unsigned char c = in[0];
        const int high = kHexValues[in[1]];
        const int low = kHexValues[in[2]];
        const bool percent = c == '%';
        const bool escape = percent & (high >= 0) & (low >= 0);
        broken |= percent & !escape;
        const unsigned char plain = c == '+' ? plus : c;
        *out++ = static_cast<char>(escape ? (high << 4) | low : plain);
        in += 1 + 2 * static_cast<int>(escape);
    }
    if (broken) return nullptr;
    for (; in != end; ++in) {
        if (*in == '%') return nullptr;  // fewer than two characters follow it
        *out++ = static_cast<char>(*in == '+' ? plus : *in);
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
