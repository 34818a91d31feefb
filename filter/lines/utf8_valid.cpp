/*
 * Checks that a byte string is well-formed UTF-8 in one forward pass. Runs of ASCII are skipped 16
 * bytes at a time where SSE2 is available, then 8 at a time. Every other sequence is checked byte
 * by byte for its length, its continuation bytes and the second-byte limits.
 */
#include "filter/lines/utf8_valid.hpp"

#include "filter/lines/utf8_code.hpp"
#include "filter/lines/utf8_kernels.hpp"

#include <cstdint>
#include <cstring>

namespace lk {

bool IsValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
#if defined(__SSE2__)
        // Sixteen bytes of ASCII and two-byte sequences, or eight of ASCII,
        // at a time.
        if (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // A zero movemask means no byte in the block has its high bit set, so all 16 are
            // ASCII.
            if (_mm_movemask_epi8(v) == 0 || Utf8TwoByte16(v)) {
                p += 16;
                continue;
            }
        }
#endif
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            // All eight high bits clear means eight ASCII bytes.
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char lead = *p;
        const int len = Utf8SequenceLength(lead);
        if (len == 0 || end - p < len) {
            // Reached only for a byte with no sequence length or a sequence cut off by the end,
            // because a length of 1 always fits while p < end. Both cases return false.
            return len == 1;
        }
        if (len == 1) {
            ++p;
            continue;
        }
        for (int i = 1; i < len; ++i) {
            if (!IsUtf8Continuation(p[i])) {
                return false;
            }
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if (lead == 0xE0 && p[1] < 0xA0) {
            return false;
        }
        if (lead == 0xED && p[1] > 0x9F) {
            return false;
        }
        if (lead == 0xF0 && p[1] < 0x90) {
            return false;
        }
        if (lead == 0xF4 && p[1] > 0x8F) {
            return false;
        }
        p += len;
    }
    return true;
}

} // namespace lk
