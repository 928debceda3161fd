// Percent-encoding: only unreserved characters and upper-case %XX come out, and decoding the
// output gives the input back.
#include <tqoauth/TQURLEncode.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Explicit ASCII ranges keep the answer independent of the locale, and bytes from 0x80 up are
// refused whether char is signed or not.
bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Lower-case digits give -1 on purpose, so "%2f" aborts the run where "%2F" passes.
int upperHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const tqoauth::Text encoded = tqoauth::urlEncodedString(input);
    if (!encoded) std::abort();
    std::string decoded;
    for (std::size_t i = 0; i < encoded->size(); ++i) {
        const char c = (*encoded)[i];
        if (isUnreserved(c)) {
            decoded += c;
            continue;
        }
        // An escape needs two more characters: in "%2F" the last index, 2, is below the size 3,
        // while "%2" stops here before reading past the end.
        if (c != '%' || i + 2 >= encoded->size()) std::abort();
        const int high = upperHexValue((*encoded)[i + 1]);
        const int low = upperHexValue((*encoded)[i + 2]);
        if (high < 0 || low < 0) std::abort();
        // For "%2F" this is 2 * 16 + 15 = 47, the slash.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (decoded != input) std::abort();
    return 0;
}
