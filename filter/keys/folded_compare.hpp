// Comparing a key stored in the list, as it stands there, with a line's key
// in lower case, without forming the stored key's lower case first.
#pragma once

#include "filter/keys/casefold.hpp"
#include "filter/keys/fold_kernels.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lk {

enum class FoldedMatch
{
    Differs,   // the stored bytes differ from the lower-case key
    Matches,   // they begin with the lower-case key
    Undecided, // a letter that may change its length when lower-cased came first
};

namespace detail {

// Compares the steps of FoldKeepingLength with the bytes of a lower-case key.
struct FoldComparer
{
    const char* lowerKey;
    bool differs = false;

#if defined(__SSE2__)
    bool Sixteen(size_t at, __m128i lowered)
    {
        const __m128i other = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lowerKey + at));
        differs = _mm_movemask_epi8(_mm_cmpeq_epi8(lowered, other)) != 0xFFFF;
        return !differs;
    }
#endif
    bool Eight(size_t at, uint64_t lowered)
    {
        differs = lowered != LoadWord(lowerKey + at);
        return !differs;
    }
    bool One(size_t at, unsigned char lowered)
    {
        differs = lowered != static_cast<unsigned char>(lowerKey[at]);
        return !differs;
    }
};

} // namespace detail

// Whether the bytes at stored, lower-cased, begin with lowerKey. Only the
// readable bytes at stored are read, however long lowerKey is: a key whose
// lower case is longer than the key itself ("Ⱥ", 2 bytes, is "ⱥ", 3 bytes)
// may be compared with a stored key that ends right before the end of the
// list. Where the lower case of the stored bytes may change their length, or
// fewer than lowerKey's length are readable, the answer is Undecided: the
// caller lower-cases the stored key whole then.
inline FoldedMatch MatchFolded(const char* stored, size_t readable, std::string_view lowerKey,
                               CaseMapping mapping, const unsigned char* table)
{
    const size_t n = lowerKey.size() < readable ? lowerKey.size() : readable;
    detail::FoldComparer comparer{lowerKey.data()};
    const size_t reached = FoldKeepingLength(reinterpret_cast<const unsigned char*>(stored), n,
                                             mapping, table, comparer);
    if (comparer.differs) {
        return FoldedMatch::Differs;
    }
    return reached == lowerKey.size() ? FoldedMatch::Matches : FoldedMatch::Undecided;
}

} // namespace lk
