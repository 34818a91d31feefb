// Where the lines of a list end: the first LF or CR LF after a place, and
// one line end after another, sixteen and sixty-four bytes at a time. Every
// load stays inside the content: a list is mapped from its file, and the
// memory after its last byte need not be readable.
#pragma once

#include "filter/lines/layout.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lk {

// The first LF in [from, end), or nullptr. Lines are short, so a plain
// 16-byte loop beats the library's memchr and its start-up cost per call.
inline const char* FindLf(const char* from, const char* end)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - from >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf));
        if (mask != 0) {
            return from + __builtin_ctz(static_cast<unsigned>(mask));
        }
        from += 16;
    }
    for (; from < end; ++from) {
        if (*from == '\n') {
            return from;
        }
    }
    return nullptr;
#else
    return static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(end - from)));
#endif
}

// Finds the end of the line that starts at pos: the first CR LF (CrLf), the
// first LF (Lf) or the end of the content (None). Returns the index of the
// line end, or end when the line runs to the end of the content.
inline size_t FindLineEnd(const char* data, size_t pos, size_t end, LineEnd lineEnd)
{
    if (lineEnd == LineEnd::None) {
        return end;
    }
    if (lineEnd == LineEnd::Cr) {
        const void* cr = std::memchr(data + pos, '\r', end - pos);
        return cr == nullptr ? end : static_cast<size_t>(static_cast<const char*>(cr) - data);
    }
    size_t from = pos;
    while (from < end) {
        const char* hit = FindLf(data + from, data + end);
        if (hit == nullptr) {
            return end;
        }
        const size_t lf = static_cast<size_t>(hit - data);
        if (lineEnd == LineEnd::Lf) {
            return lf;
        }
        if (lf > pos && data[lf - 1] == '\r') {
            return lf - 1;
        }
        from = lf + 1;
    }
    return end;
}

#if defined(__SSE2__)
// The line ends among the 16 bytes at p, as bits (bit i: byte i): every LF,
// and in a CR LF list only those right after a CR. In a CR LF list it reads
// the byte before p too, where an LF was found.
inline unsigned LineEndMask16(const unsigned char* p, bool crlf)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
    if (crlf && mask != 0) {
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
        mask &=
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(before, _mm_set1_epi8('\r'))));
    }
    return mask;
}
#endif

// Where the LFs and CRs are in 64 bytes, as bit masks (bit i: byte i).
struct ByteMasks
{
    uint64_t lf;
    uint64_t cr;
};

inline ByteMasks MasksOf64(const char* p)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    ByteMasks m{0, 0};
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        m.lf |=
            static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))))
            << (16 * i);
        m.cr |=
            static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr))))
            << (16 * i);
    }
    return m;
#else
    ByteMasks m{0, 0};
    for (int i = 0; i < 64; ++i) {
        m.lf |= static_cast<uint64_t>(p[i] == '\n') << i;
        m.cr |= static_cast<uint64_t>(p[i] == '\r') << i;
    }
    return m;
#endif
}

// The same for the n <= 64 bytes at p; the bits from n on are clear.
inline ByteMasks MasksOf(const char* p, size_t n)
{
    if (n == 64) {
        return MasksOf64(p);
    }
    char padded[64] = {};
    std::memcpy(padded, p, n);
    return MasksOf64(padded);
}

inline constexpr size_t kNowhere = ~size_t{0};

// The line ends of a list, in order, 64 bytes at a time: where one LF (Lf),
// CR LF (CrLf) or CR (Cr) after another is. Every CR right before an LF ends a line;
// two such pairs never overlap.
class LineEnds
{
public:
    LineEnds(const char* data, size_t size, LineEnd kind) : data_(data), size_(size), kind_(kind) {}

    // The LF (for Cr: the CR) that ends the next line, or kNowhere when the last line runs to
    // the end of the content.
    size_t Next()
    {
        while (ends_ == 0) {
            if (next_ >= size_) {
                return kNowhere;
            }
            base_ = next_;
            const size_t n = std::min<size_t>(64, size_ - next_);
            const ByteMasks m = MasksOf(data_ + next_, n);
            ends_ = kind_ == LineEnd::CrLf ? m.lf & ((m.cr << 1) | crCarry_)
                    : kind_ == LineEnd::Cr ? m.cr
                                           : m.lf;
            crCarry_ = m.cr >> 63;
            next_ += n;
        }
        const size_t at = base_ + static_cast<size_t>(std::countr_zero(ends_));
        ends_ &= ends_ - 1;
        return at;
    }

private:
    const char* data_;
    size_t size_;
    LineEnd kind_;
    size_t base_ = 0;      // where the bytes of ends_ start
    size_t next_ = 0;      // where the next 64 bytes start
    uint64_t ends_ = 0;    // line ends not handed out yet
    uint64_t crCarry_ = 0; // a CR as the last byte before next_
};

} // namespace lk
