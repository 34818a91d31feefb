// The steps of lower-casing that keep a key's length, eight and sixteen
// bytes at a time: shared by forming a lower-case key and by comparing a
// stored key with one, and by nothing outside keys/.
#pragma once

#include "filter/keys/casefold.hpp"
#include "filter/lines/utf8_code.hpp"
#include "filter/lines/utf8_kernels.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lk {

// Code points below U+0300 (all UTF-8 bytes below 0xCC) are NFC whatever
// stands around them; other text may change when normalised.
inline bool MayChangeInNfc(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(static_cast<char>(0xCB));
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, below), below)) != 0xFFFF) {
            return true;
        }
    }
#endif
    for (; i < n; ++i) {
        if (p[i] >= 0xCC) {
            return true;
        }
    }
    return false;
}

// Eight bytes at a time: loads, stores and lower-cases a word of ASCII bytes.
inline constexpr uint64_t kHighBits = 0x8080808080808080ULL;

inline uint64_t LoadWord(const void* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

inline void StoreWord(void* p, uint64_t word)
{
    std::memcpy(p, &word, sizeof word);
}

// A-Z become a-z; valid only when no byte of the word has its high bit set.
inline uint64_t LowerAsciiWord(uint64_t word)
{
    const uint64_t atLeastA = word + 0x3F3F3F3F3F3F3F3FULL; // high bit set from 'A' (65) on
    const uint64_t aboveZ = word + 0x2525252525252525ULL;   // high bit set above 'Z' (90)
    return word | (((atLeastA & ~aboveZ) & kHighBits) >> 2);
}

// UTF-8's Latin-1 letters are C3 and a second byte: À-Þ but × (C3 80-9E
// but 97) become à-þ (C3 A0-BE) by that second byte alone.
inline unsigned char LowerLatin1Second(unsigned char second)
{
    return static_cast<unsigned char>(second <= 0x9E && second != 0x97 ? second + 0x20 : second);
}

#if defined(__SSE2__)
// A-Z become a-z in sixteen bytes; every other byte stays as it is.
inline __m128i LowerAscii16(__m128i v)
{
    const __m128i fromA = _mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1));
    const __m128i toZ = _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1));
    return _mm_add_epi8(v, _mm_and_si128(_mm_and_si128(fromA, toZ), _mm_set1_epi8(0x20)));
}

// Windows-1252's lower case in sixteen bytes: A-Z and À-Þ except × gain 0x20,
// Š Œ Ž gain 0x10 and Ÿ becomes ÿ; every other byte stays as it is.
inline __m128i LowerWindows1252x16(__m128i v)
{
    // Bytes from 0x80 on compare as negative numbers: À-Þ is -64 to -34.
    const __m128i upperLatin =
        _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xD7))),
                         _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xBF))),
                                       _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xDF)))));
    const __m128i plus16 =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x8A))),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x8C)))),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x8E))));
    const __m128i ydiaeresis = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x9F)));
    __m128i add = _mm_and_si128(upperLatin, _mm_set1_epi8(0x20));
    add = _mm_or_si128(add, _mm_and_si128(plus16, _mm_set1_epi8(0x10)));
    add = _mm_or_si128(add, _mm_and_si128(ydiaeresis, _mm_set1_epi8(0x60)));
    return _mm_add_epi8(LowerAscii16(v), add);
}

// The lower case of sixteen bytes of UTF-8 that hold ASCII and Latin-1's
// letters and signs (leads C2 and C3) only, the most frequent text in lists;
// false for any other sixteen. As LowerLatin1Second: C3 80-9E but 97 gain
// 0x20.
inline bool LowerLatin1x16(__m128i v, __m128i& lowered)
{
    const __m128i c3 = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC3)));
    const __m128i leads =
        _mm_or_si128(c3, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2))));
    if (!AsciiAndPairs16(v, _mm_movemask_epi8(leads))) {
        return false;
    }
    const __m128i upper =
        _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x97))),
                         _mm_and_si128(_mm_slli_si128(c3, 1),
                                       _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0x9F)))));
    lowered = _mm_add_epi8(LowerAscii16(v), _mm_and_si128(upper, _mm_set1_epi8(0x20)));
    return true;
}
#endif

// Lower-cases in[0, n) in the steps that keep the length: sixteen bytes of
// ASCII or, in UTF-8, of ASCII and Latin-1 at a time, eight ASCII bytes at a time, single bytes by
// table (the mapping's byte table), and in UTF-8 the two bytes of a Latin-1 letter. In Windows-1252
// every byte keeps its length, so from sixteen bytes on it goes sixteen at a time, whatever they
// are, the last sixteen overlapping the ones before.
//
// Every step goes to take, which returns false to end the walk there:
//   bool take.Sixteen(size_t at, __m128i lowered)   (with SSE2)
//   bool take.Eight(size_t at, uint64_t lowered)
//   bool take.One(size_t at, unsigned char lowered)
// Returns how far it got: n, the step that take refused, or in UTF-8 the
// first byte whose letter may change its length, which is left to the caller.
// Forming a lower-case key and comparing a stored key with one both go this
// way, so that the two can never disagree on a byte. Inlined into each
// caller, so that take's state stays in registers instead of going through
// memory at every step.
template <typename Take>
[[gnu::always_inline]] inline size_t FoldKeepingLength(const unsigned char* in, size_t n,
                                                       CaseMapping mapping,
                                                       const unsigned char* table, Take& take)
{
    size_t i = 0;
#if defined(__SSE2__)
    if (mapping == CaseMapping::Windows1252 && n >= 16) {
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            if (!take.Sixteen(i, LowerWindows1252x16(v))) {
                return i;
            }
        }
        if (i < n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n - 16));
            if (!take.Sixteen(n - 16, LowerWindows1252x16(v))) {
                return n - 16;
            }
        }
        return n;
    }
#endif
#if defined(__SSE2__)
    bool lastSixteenTried = false;
#endif
    while (i < n) {
#if defined(__SSE2__)
        // The last sixteen may overlap the ones before: bytes lower-cased
        // twice come out the same. They must begin a character, as any
        // sixteen taken here do.
        if (n - i >= 16 || (n >= 16 && !lastSixteenTried)) {
            const size_t at = n - i >= 16 ? i : n - 16;
            lastSixteenTried = at != i;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
            __m128i lowered = LowerAscii16(v);
            if (_mm_movemask_epi8(v) == 0 ||
                (mapping == CaseMapping::Utf8 && LowerLatin1x16(v, lowered))) {
                if (!take.Sixteen(at, lowered)) {
                    return at;
                }
                i = at + 16;
                continue;
            }
        }
#endif
        if (n - i >= 8) {
            const uint64_t word = LoadWord(in + i);
            if ((word & kHighBits) == 0) {
                if (!take.Eight(i, LowerAsciiWord(word))) {
                    return i;
                }
                i += 8;
                continue;
            }
        }
        const unsigned char byte = in[i];
        if (byte >= 0x80 && mapping == CaseMapping::Utf8) {
            if (byte != 0xC3 || n - i < 2 || !IsUtf8Continuation(in[i + 1])) {
                break;
            }
            if (!take.One(i, byte) || !take.One(i + 1, LowerLatin1Second(in[i + 1]))) {
                return i;
            }
            i += 2;
            continue;
        }
        if (!take.One(i, table[byte])) {
            return i;
        }
        ++i;
    }
    return i;
}

} // namespace lk
