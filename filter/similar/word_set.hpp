// A set of words told by one hash: the hashes of its words, sorted and each
// kept once, hashed again. Two lines whose fingerprints (or sounds) are
// equal have equal sets of words and so one hash, found without writing out
// and sorting the words themselves, which cost most of the search's time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
#include <xxhash.h>

namespace lk {

class WordSetHash
{
public:
    void Clear() { hashes_.clear(); }

    // Adds word; words of different kinds (a code and a number, say) are
    // told apart by their seeds.
    void Add(std::string_view word, uint64_t seed = 0)
    {
        hashes_.push_back(XXH3_64bits_withSeed(word.data(), word.size(), seed));
    }

    bool Empty() const { return hashes_.empty(); }

    // The hash of the words added since Clear.
    uint64_t Hash()
    {
        std::sort(hashes_.begin(), hashes_.end());
        hashes_.erase(std::unique(hashes_.begin(), hashes_.end()), hashes_.end());
        return XXH3_64bits(hashes_.data(), hashes_.size() * sizeof(uint64_t));
    }

private:
    std::vector<uint64_t> hashes_;
};

} // namespace lk
