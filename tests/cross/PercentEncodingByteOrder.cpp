// Checks the word-at-a-time percent-encoder against a byte-at-a-time reference: over every
// byte value, and over random texts at every alignment. Built without the rest of the library,
// so that it runs where only a cross compiler is at hand (the big-endian s390x).
#include <cstdio>
#include <random>
#include <string>

#include "primitives/PercentEncoding.h"

namespace {

std::string reference(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                          byte == '_' || byte == '~';
        if (kept) {
            out += c;
        } else {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0x0F];
        }
    }
    return out;
}

std::string encoded(const std::string& bytes) {
    std::string out;
    tqoauth::detail::appendPercentEncoded(out, bytes);
    return out;
}

}  // namespace

int main() {
    int failures = 0;
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    std::mt19937 random(5849);
    std::string texts[2000];
    for (std::string& text : texts) {
        const std::size_t size = random() % 300;
        for (std::size_t i = 0; i < size; ++i) {
            // Half letters, half anything: runs of kept bytes between escapes.
            text += random() % 2 ? static_cast<char>('a' + random() % 26)
                                 : static_cast<char>(random() % 256);
        }
    }
    for (const std::string& text : texts) failures += encoded(text) != reference(text);
    failures += encoded(all) != reference(all);
    std::printf("percent-encoding byte order check: %d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
