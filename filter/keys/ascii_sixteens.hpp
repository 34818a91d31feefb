// Sixteen bytes of a key value's ASCII text at a time where some bytes are
// left out (punctuation) or squeezed (runs of blanks): a list of mails and
// addresses holds an '@', a '.' or a ';' in nearly every sixteen, so a step
// that takes letters, digits and single blanks alone would rarely run. What
// becomes of each ASCII byte is read from a KeyValueForm's table, never
// decided here. Nothing outside keys/ needs it.
#pragma once

#include "filter/keys/fold_kernels.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace lk {

// What each ASCII byte of a value becomes: its lower case (or itself), a
// space (a blank, with blanks squeezed) or nothing (dropped).
struct AsciiClasses
{
    bool usable = false;   // false: a byte these steps do not know of; byte by byte then
    bool foldCase = false; // A-Z become a-z
    bool drops = false;    // some byte is dropped
    bool squeezes = false; // space and tab are blanks (and no other ASCII byte)
    alignas(16) unsigned char dropped[16] = {}; // bit h of [l]: the byte 16 h + l is dropped
};

} // namespace lk

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>

namespace lk {

// Where a run of sixteen bytes stands between its neighbours when blanks are
// squeezed: whether a word was written before (any) and whether what was
// written last is the one space of a run of blanks (wroteBlank).
struct BlankState
{
    uint32_t any = 0;
    uint32_t wroteBlank = 0;
};

// Which of the sixteen bytes of v are ASCII letters, digits or blanks (a
// byte's bit set in blank): the bytes that no rule of spellings drops.
inline uint32_t LettersDigitsBlanks16(__m128i v, __m128i blank)
{
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), blank)));
}

// The first count bytes of v (the rest zero) as far as they are sure to be
// written as they are, lower-cased, or as the one space of a run of blanks:
// letters, digits and blanks, and every ASCII byte where none is dropped.
// Sixteen bytes are written at to, which moves on by the bytes taken; returns
// how many were taken. The byte that ended the step is for the caller.
inline size_t TakePlainPrefix16(__m128i v, size_t count, const AsciiClasses& classes,
                                BlankState& state, char*& to)
{
    const uint32_t valid = (uint32_t{1} << count) - 1;
    const __m128i blank =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    uint32_t plain;
    if (classes.drops) {
        plain = LettersDigitsBlanks16(v, blank);
    } else {
        plain = ~static_cast<uint32_t>(_mm_movemask_epi8(v));
    }
    auto taken = static_cast<uint32_t>(__builtin_ctz((~plain & valid) | (valid + 1)));
    __m128i form = classes.foldCase ? LowerAscii16(v) : v;
    if (classes.squeezes) {
        // A blank stays after a word, and not after another blank: the
        // step ends at the first that does not.
        uint32_t blanks = static_cast<uint32_t>(_mm_movemask_epi8(blank)) & ((1u << taken) - 1);
        const uint32_t lead = state.any == 0 || state.wroteBlank != 0 ? 1 : 0;
        const uint32_t dropped = blanks & ((blanks << 1) | lead);
        if (dropped != 0) {
            taken = static_cast<uint32_t>(__builtin_ctz(dropped));
            blanks &= (1u << taken) - 1;
        }
        form =
            _mm_or_si128(_mm_andnot_si128(blank, form), _mm_and_si128(blank, _mm_set1_epi8(' ')));
        if (taken != 0) {
            state.any = 1; // a blank taken follows a word
            state.wroteBlank = (blanks >> (taken - 1)) & 1;
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), form);
    to += taken;
    return taken;
}

// For each set of eight bytes, the places of its bytes packed to the front.
inline constexpr std::array<uint64_t, 256> kPackEight = [] {
    std::array<uint64_t, 256> table{};
    for (uint32_t mask = 0; mask < 256; ++mask) {
        uint64_t places = 0;
        uint32_t to = 0;
        for (uint32_t at = 0; at < 8; ++at) {
            if ((mask >> at) & 1) {
                places |= uint64_t{at} << (8 * to++);
            }
        }
        table[mask] = places;
    }
    return table;
}();

// Every ASCII byte of the first count bytes of v (the rest zero) up to the
// first other one: the dropped ones left out, each run of blanks written as
// one space where a word stood before it, the rest packed together. Writes at
// most sixteen bytes at to, which moves on by the form's bytes; returns how
// many bytes of v were taken. With SSSE3 and POPCNT only, asked once.
[[gnu::target("ssse3,popcnt")]] inline size_t TakeAsciiPacked16(__m128i v, size_t count,
                                                                const AsciiClasses& classes,
                                                                BlankState& state, char*& to)
{
    const uint32_t valid = (uint32_t{1} << count) - 1;
    const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(v)) & valid;
    const auto taken = static_cast<uint32_t>(__builtin_ctz(high | (valid + 1)));
    uint32_t kept = (1u << taken) - 1;
    __m128i form = classes.foldCase ? LowerAscii16(v) : v;
    if (classes.drops) {
        // The byte's bit in its column of the table: columns by the low four
        // bits, rows by the high ones (bytes from 0x80 on find no row).
        const __m128i rowBits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m128i low = _mm_and_si128(v, _mm_set1_epi8(0x0F));
        const __m128i row =
            _mm_shuffle_epi8(rowBits, _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F)));
        const __m128i column = _mm_shuffle_epi8(
            _mm_load_si128(reinterpret_cast<const __m128i*>(classes.dropped)), low);
        const __m128i notDropped = _mm_cmpeq_epi8(_mm_and_si128(column, row), _mm_setzero_si128());
        kept &= static_cast<uint32_t>(_mm_movemask_epi8(notDropped));
    }
    if (classes.squeezes) {
        const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
        uint32_t blanks = static_cast<uint32_t>(_mm_movemask_epi8(blank)) & kept;
        // A blank stays where the byte kept before it is a word's, here or
        // in the sixteens before; blanks are few, so one at a time.
        for (uint32_t rest = blanks; rest != 0; rest &= rest - 1) {
            const uint32_t bit = rest & (0u - rest);
            const uint32_t before = kept & (bit - 1);
            const bool stays = before != 0 ? ((blanks >> (31 - __builtin_clz(before))) & 1) == 0
                                           : state.any != 0 && state.wroteBlank == 0;
            if (!stays) {
                kept &= ~bit;
                blanks &= ~bit;
            }
        }
        form =
            _mm_or_si128(_mm_andnot_si128(blank, form), _mm_and_si128(blank, _mm_set1_epi8(' ')));
        if (kept != 0) {
            state.any = 1;
            state.wroteBlank = (blanks >> (31 - __builtin_clz(kept))) & 1;
        }
    }
    const uint32_t low = kept & 0xFF;
    const uint32_t high8 = kept >> 8;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to),
                     _mm_shuffle_epi8(form, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(
                                                &kPackEight[low]))));
    to += __builtin_popcount(low);
    _mm_storel_epi64(
        reinterpret_cast<__m128i*>(to),
        _mm_shuffle_epi8(_mm_srli_si128(form, 8),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kPackEight[high8]))));
    to += __builtin_popcount(high8);
    return taken;
}

} // namespace lk
#endif
