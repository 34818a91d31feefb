// Lower-case mapping of keys for runs that ignore case.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string_view>

namespace lk {

enum class CaseMapping
{
    Utf8,        // the file is valid UTF-8: Unicode's simple lowercase mapping per code point
    Windows1252, // any other file: A-Z, À-Þ except ×, Š Œ Ž Ÿ, byte for byte
};

bool IsValidUtf8(std::string_view text);

// The byte-for-byte lower-case table of a mapping. For Utf8 it is only
// valid for ASCII bytes (below 0x80).
const unsigned char* LowerByteTable(CaseMapping mapping);

// Writes the lower-case form of key into out (replacing its content).
void FoldCase(std::string_view key, CaseMapping mapping, std::string& out);

// Appends the lower-case form of key to out.
void AppendFoldedCase(std::string_view key, CaseMapping mapping, std::string& out);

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
#endif

} // namespace lk
