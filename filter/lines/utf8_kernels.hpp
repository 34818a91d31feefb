// Sixteen bytes of UTF-8 at a time: whether they hold ASCII and whole
// two-byte sequences only. For the check of a whole text and for lower-casing
// Latin-1 letters; nothing outside lines/ and keys/ needs them.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace lk {

// Whether sixteen bytes hold ASCII and whole two-byte UTF-8 sequences only,
// each lead (one of leads, a mask of the sixteen) with its continuation byte
// inside the sixteen.
inline bool AsciiAndPairs16(__m128i v, int leads)
{
    const int high = _mm_movemask_epi8(v);
    const int afterLead = (leads << 1) & 0xFFFF;
    // 0x80-0xBF compare below 0xC0 as signed bytes; ASCII does not.
    const int continuations =
        _mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0))));
    return (leads & 0x8000) == 0 && high == (leads | afterLead) &&
           (afterLead & ~continuations) == 0;
}

// Whether sixteen bytes are ASCII and valid two-byte UTF-8 sequences (code
// points U+0080 to U+07FF) only.
inline bool Utf8TwoByte16(__m128i v)
{
    const __m128i leads = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC1))),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0))));
    return AsciiAndPairs16(v, _mm_movemask_epi8(leads));
}

} // namespace lk
#endif
