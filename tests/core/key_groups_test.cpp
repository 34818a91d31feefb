// Deciding which lines go sorts a walk's notes twice; on two threads each
// sort is split around a pivot first. The lines that go, the lines they
// name and the counts must not depend on it.
#include "filter/keep/key_groups.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lk {
namespace {

std::vector<std::pair<uint64_t, uint64_t>> Pairs(const std::vector<Removal>& lines)
{
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    for (const Removal& r : lines) {
        pairs.emplace_back(r.start, r.citedStart);
    }
    return pairs;
}

std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> Triples(const std::vector<KeyCount>& counts)
{
    std::vector<std::tuple<uint64_t, uint64_t, uint64_t>> triples;
    for (const KeyCount& c : counts) {
        triples.emplace_back(c.count, c.firstStart, c.line);
    }
    return triples;
}

TEST(DecideRemovals, OnTwoThreadsAsOnOne)
{
    // Notes as a walk makes them: 300,000 lines of 60,000 keys, every
    // eleventh line one key, and now and then a line whose key an other list
    // has (a place past the list's end).
    std::mt19937 random(11);
    const uint64_t listEnd = uint64_t{300000} * 50;
    std::unordered_map<uint64_t, uint64_t> first;
    std::vector<Removal> notes;
    for (uint64_t line = 0; line < 300000; ++line) {
        const uint64_t start = line * 50;
        if (random() % 40 == 0) {
            notes.push_back({start, listEnd + random() % 500});
            continue;
        }
        const uint64_t key = line % 11 == 0 ? 0 : 1 + random() % 60000;
        const auto [at, added] = first.try_emplace(key, start);
        if (!added) {
            notes.push_back({start, at->second});
        }
    }
    for (const KeepRule keep : {KeepRule::First, KeepRule::Last, KeepRule::UniqueOnly}) {
        for (const bool counting : {false, true}) {
            SCOPED_TRACE("keep " + std::to_string(static_cast<int>(keep)) + ", counting " +
                         std::to_string(counting));
            std::vector<Removal> one = notes;
            std::vector<Removal> two = notes;
            one.reserve(300000);
            two.reserve(300000);
            std::vector<KeyCount> oneCounts;
            std::vector<KeyCount> twoCounts;
            DecideRemovals(one, keep, counting ? &oneCounts : nullptr, listEnd, false);
            DecideRemovals(two, keep, counting ? &twoCounts : nullptr, listEnd, true);
            EXPECT_EQ(Pairs(one), Pairs(two));
            EXPECT_EQ(Triples(oneCounts), Triples(twoCounts));
            if (keep != KeepRule::First || counting) {
                EXPECT_TRUE(
                    std::is_sorted(two.begin(), two.end(), [](const Removal& a, const Removal& b) {
                        return a.start < b.start;
                    }));
            }
        }
    }
}

} // namespace
} // namespace lk
