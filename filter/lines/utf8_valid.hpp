// Whether text is UTF-8: whole sequences, no overlong forms, no surrogates,
// nothing past U+10FFFF. Decides how a list's keys are lower-cased and how a
// line is shown.
#pragma once

#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lk {

bool IsValidUtf8(std::string_view text);

#if defined(__SSE2__)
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
#endif

} // namespace lk
