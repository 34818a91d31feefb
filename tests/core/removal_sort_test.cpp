// Notes on removed lines sorted by their bits must come out as a sort by
// comparison puts them: few and many, near and far positions, many notes
// naming one line.
#include "filter/keep/removal_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace lk {
namespace {

TEST(SortRemovals, SameOrderAsComparing)
{
    std::mt19937_64 random(24);
    struct Shape
    {
        size_t count;
        uint64_t span;   // positions below this
        uint64_t groups; // how many lines are named
    };
    const Shape shapes[] = {{0, 10, 1},          {1, 10, 1},
                            {63, 1000, 5},       {65, 1000, 5},
                            {5000, 1 << 20, 50}, {40000, 1ULL << 39, 7000},
                            {40000, 3000, 40},   {20000, 1ULL << 14, 20000}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.count) + " notes below " + std::to_string(shape.span));
        std::vector<uint64_t> named(shape.groups);
        for (uint64_t& at : named) {
            at = random() % shape.span;
        }
        std::vector<Removal> notes(shape.count);
        for (size_t i = 0; i < notes.size(); ++i) {
            // Starts are distinct, as lines' are.
            notes[i] = {random() % shape.span * 65536 + i, named[random() % named.size()]};
        }
        std::shuffle(notes.begin(), notes.end(), random);

        auto byCited = notes;
        SortRemovals(byCited.data(), byCited.size(), RemovalOrder::ByCitedOfStart);
        auto expected = notes;
        std::sort(expected.begin(), expected.end(), [](const Removal& a, const Removal& b) {
            return a.citedStart != b.citedStart ? a.citedStart < b.citedStart : a.start < b.start;
        });
        EXPECT_TRUE(std::equal(byCited.begin(), byCited.end(), expected.begin(), expected.end(),
                               [](const Removal& a, const Removal& b) {
                                   return a.start == b.start && a.citedStart == b.citedStart;
                               }));

        auto byStart = notes;
        SortRemovals(byStart.data(), byStart.size(), RemovalOrder::ByStart);
        std::sort(expected.begin(), expected.end(),
                  [](const Removal& a, const Removal& b) { return a.start < b.start; });
        EXPECT_TRUE(std::equal(byStart.begin(), byStart.end(), expected.begin(), expected.end(),
                               [](const Removal& a, const Removal& b) {
                                   return a.start == b.start && a.citedStart == b.citedStart;
                               }));
    }
}

} // namespace
} // namespace lk
