// Up to sixteen bytes of a key value in one register, for the steps of
// keys/ that go sixteen bytes at a time: a value's last bytes too, which
// are mostly fewer than sixteen. Nothing outside keys/ needs it.
#pragma once

#include "filter/keys/fold_kernels.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace lk {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LK_READS_WHOLE_SIXTEEN 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LK_READS_WHOLE_SIXTEEN 0
#endif
#endif
#ifndef LK_READS_WHOLE_SIXTEEN
#define LK_READS_WHOLE_SIXTEEN 1
#endif

// Whether the given number of bytes at p may be read, however few of them
// belong to the value: they stay within p's page, and a page is mapped whole
// or not at all. Under AddressSanitizer and ThreadSanitizer, which rightly
// know nothing of pages (the bytes past a value may be freed, or written by
// another thread), never.
inline bool WithinPage(const unsigned char* p, size_t bytes)
{
#if LK_READS_WHOLE_SIXTEEN
    return (reinterpret_cast<uintptr_t>(p) & 4095) <= 4096 - bytes;
#else
    (void)p;
    (void)bytes;
    return false;
#endif
}

// The count bytes at p, at most sixteen, the rest zero. A value may end where
// its memory ends, so no byte past it is read from another page: sixteen
// bytes that stay within p's page are read whole and the ones past count
// masked; only near a page's end are the bytes read as two words that
// overlap, as memcpy reads them, without a call.
inline __m128i LoadUpTo16(const unsigned char* p, size_t count)
{
    // The page first, which nearly always allows it: whether count is
    // sixteen is a coin toss the processor cannot foresee, and the mask
    // costs less than a branch on whether there is anything to mask.
    if (WithinPage(p, 16) || count == 16) [[likely]] {
        alignas(16) static constexpr unsigned char kMask[32] = {
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    0,    0};
        const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMask + 16 - count));
        return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), keep);
    }
    uint64_t low = 0;
    uint64_t high = 0;
    if (count >= 8) {
        low = LoadWord(p);
        if (count > 8) {
            high = LoadWord(p + count - 8) >> (8 * (16 - count));
        }
    } else if (count >= 4) {
        uint32_t first = 0;
        uint32_t last = 0;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + count - 4, 4);
        low = first | (count > 4 ? uint64_t{last} >> (8 * (8 - count)) << 32 : 0);
    } else {
        for (size_t i = 0; i < count; ++i) {
            low |= uint64_t{p[i]} << (8 * i);
        }
    }
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

// Where the first byte equal to byte stands in [from, n) of p; n if none.
inline size_t FindByte(const char* p, size_t from, size_t n, char byte)
{
    // From a register: _mm_set1_epi8 goes through memory, a byte stored and
    // four loaded, which stalls the load at every call.
    const __m128i wanted =
        _mm_set1_epi32(static_cast<int>(0x01010101u * static_cast<unsigned char>(byte)));
    for (size_t at = from; at < n; at += 16) {
        const auto* q = reinterpret_cast<const unsigned char*>(p + at);
        // Past n the bytes are the next ones in memory, or zeros: a hit
        // there is none.
        const __m128i v = WithinPage(q, 16) || n - at >= 16
                              ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(q))
                              : LoadUpTo16(q, n - at);
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)));
        if (hits != 0) {
            const size_t hit = at + static_cast<size_t>(__builtin_ctz(hits));
            return hit < n ? hit : n;
        }
    }
    return n;
}

} // namespace lk
#endif
