#include "primitives/PrintableAscii.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tqoauth::detail {

bool isPrintableAsciiOrTab(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
#if defined(__SSE2__)
    // Bytes from 0x80 on compare as negative, so "below 0x20" takes them too. Four blocks are
    // told apart before a branch: texts here are headers, nearly always printable.
    const auto badLanes = [bytes](std::size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i control = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                                 _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
        return _mm_or_si128(control, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7f)));
    };
    for (; i + 64 <= text.size(); i += 64) {
        const __m128i bad = _mm_or_si128(_mm_or_si128(badLanes(i), badLanes(i + 16)),
                                         _mm_or_si128(badLanes(i + 32), badLanes(i + 48)));
        if (_mm_movemask_epi8(bad) != 0) return false;
    }
    for (; i + 16 <= text.size(); i += 16) {
        if (_mm_movemask_epi8(badLanes(i)) != 0) return false;
    }
#endif
    bool outside = false;
    for (; i < text.size(); ++i) {
        outside |= (bytes[i] < 0x20 && bytes[i] != '\t') | (bytes[i] >= 0x7f);
    }
    return !outside;
}

}  // namespace tqoauth::detail
