/*
 * Checks bytes for well-formed UTF-8 in one forward pass. Blocks without a high bit are skipped,
 * and a multi-byte sequence is checked whole, by the length and second-byte range its lead byte
 * sets, before the pointer moves past it.
 */
#include "primitives/Utf8.h"

#include <cstring>

namespace tqoauth::detail {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    while (p < end) {
        // Form bodies are mostly ASCII: skip 32 bytes at a time while no high bit is set, then
        // eight.
        constexpr unsigned long long kHighBits = 0x8080808080808080ULL;
        while (end - p >= 32) {
            unsigned long long words[4];
            // memcpy lets p stand at any alignment, and byte order is irrelevant because the mask
            // tests the top bit of each byte.
            std::memcpy(words, p, sizeof words);
            if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) break;
            p += 32;
        }
        while (end - p >= 8) {
            unsigned long long word;
            std::memcpy(&word, p, sizeof word);
            if ((word & kHighBits) != 0) break;
            p += 8;
        }
        if (p == end) break;
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        // RFC 3629 section 4: the second byte's range depends on the lead byte.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        std::size_t length;
        // C0 and C1 could only begin overlong forms, so leads start at C2; a stray continuation
        // byte (80 to BF) reaches the final else.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // Must come before p[1] is read: E2 82 at the end leaves 2 bytes where 3 are needed.
        if (static_cast<std::size_t>(end - p) < length) return false;
        if (p[1] < low || p[1] > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (!isContinuation(p[i])) return false;
        }
        p += length;
    }
    return true;
}

}  // namespace tqoauth::detail
