// A set of words told by one hash: the hashes of its words, each kept once,
// summed, and the sum hashed again with their number. Two lines whose fingerprints (or sounds) are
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

    // The hash of the words added since Clear: of their hashes, each kept
    // once, summed, which gives the same in any order. A line has a dozen
    // words or so: each is looked for among those before it, which costs
    // less than sorting them; a line of hundreds sorts them.
    uint64_t Hash()
    {
        constexpr size_t kFew = 32;
        uint64_t sum = 0;
        uint64_t count = 0;
        if (hashes_.size() <= kFew) {
            for (size_t i = 0; i < hashes_.size(); ++i) {
                const uint64_t h = hashes_[i];
                if (std::find(hashes_.begin(), hashes_.begin() + static_cast<long>(i), h) ==
                    hashes_.begin() + static_cast<long>(i)) {
                    sum += h;
                    ++count;
                }
            }
        } else {
            std::sort(hashes_.begin(), hashes_.end());
            for (size_t i = 0; i < hashes_.size(); ++i) {
                if (i == 0 || hashes_[i] != hashes_[i - 1]) {
                    sum += hashes_[i];
                    ++count;
                }
            }
        }
        const uint64_t both[2] = {sum, count};
        return XXH3_64bits(both, sizeof both);
    }

private:
    std::vector<uint64_t> hashes_;
};

} // namespace lk
