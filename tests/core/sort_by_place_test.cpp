// The notes of a walk are sorted by dealing them into buckets, many hands at
// once, and dealing each bucket once more. Whatever the places look like, the
// result must be what a plain sort gives.
#include "filter/keep/sort_by_place.hpp"
#include "filter/keep/sort_in_two.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace lk {
namespace {

// Equality compares both fields, so any swap of two notes with the same place shows as a mismatch
// against the plain sort.
struct Note
{
    uint64_t start;
    uint64_t cited;
    bool operator==(const Note&) const = default;
};

// The bucket sorts deal by the cited place alone, so notes sharing a place land in one bucket and
// must be put in order there by Less.
uint64_t PlaceOf(const Note& n)
{
    return n.cited;
}

// Starts are distinct, since note i gets i*3 plus 0 to 2 (note 2 gets 6, 7 or 8). Less is
// therefore a total order, and std::sort has only one right answer even though it is not stable.
bool Less(const Note& a, const Note& b)
{
    return a.cited != b.cited ? a.cited < b.cited : a.start < b.start;
}

struct Spread
{
    const char* name;
    size_t count;
    // Called once per note with the shared engine and the note's index, so a spread can depend on
    // position, as in alternating or ascending places.
    std::function<uint64_t(std::mt19937_64&, size_t)> cited;
};

TEST(SortByPlace, SortsAsAPlainSortDoes)
{
    // The spreads cover an empty and a one-note list, a count just under 4096, and many equal
    // places. They also cover ascending and descending values, places in the top bits, and places
    // near UINT64_MAX.
    const std::vector<Spread> spreads = {
        {"empty", 0, [](std::mt19937_64&, size_t) { return uint64_t{0}; }},
        {"one", 1, [](std::mt19937_64&, size_t) { return uint64_t{7}; }},
        {"just below the buckets", 4095, [](std::mt19937_64& r, size_t) { return r() % 100000; }},
        {"evenly over a list", 200000, [](std::mt19937_64& r, size_t) { return r() % (1u << 30); }},
        {"one place for all", 50000, [](std::mt19937_64&, size_t) { return uint64_t{123456}; }},
        {"a key of half the lines", 100000,
         [](std::mt19937_64& r, size_t i) { return i % 2 == 0 ? uint64_t{5000} : r() % 99999; }},
        {"two places far apart", 30000,
         [](std::mt19937_64&, size_t i) { return i % 3 == 0 ? uint64_t{3} : uint64_t{1} << 39; }},
        {"in order already", 60000, [](std::mt19937_64&, size_t i) { return uint64_t{i} * 40; }},
        {"backwards", 60000, [](std::mt19937_64&, size_t i) { return uint64_t{1000000 - i}; }},
        {"few places, the highest bits", 70000,
         [](std::mt19937_64& r, size_t) { return (r() % 5) << 38; }},
        {"near the largest place", 40000,
         [](std::mt19937_64& r, size_t) { return UINT64_MAX - 1 - r() % 50000; }},
    };
    for (const Spread& spread : spreads) {
        SCOPED_TRACE(spread.name);
        // Seeding with the count makes each spread's notes and shuffle the same on every run.
        std::mt19937_64 random(spread.count);
        std::vector<Note> notes;
        for (size_t i = 0; i < spread.count; ++i) {
            notes.push_back({i * 3 + random() % 3, spread.cited(random, i)});
        }
        std::shuffle(notes.begin(), notes.end(), random);
        std::vector<Note> expected = notes;
        std::sort(expected.begin(), expected.end(), Less);

        std::vector<Note> one = notes;
        SortByPlace(one.begin(), one.end(), PlaceOf, Less);
        EXPECT_EQ(one, expected);
        std::vector<Note> two = notes;
        // SortInTwo works on an index range of the whole vector, here 0 to size, and must agree
        // with the plain sort as well.
        SortInTwo(two, 0, two.size(), PlaceOf, Less, true);
        EXPECT_EQ(two, expected);
    }
}

} // namespace
} // namespace lk
