#include "filter/keep/removal_sort.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>

namespace lk {
namespace {

constexpr int kBits = 11;
constexpr size_t kBuckets = size_t{1} << kBits;
// Fewer removals than this are sorted by comparing: cheaper than a count.
constexpr size_t kFew = 64;

template <RemovalOrder order> struct Order
{
    static uint64_t Key(const Removal& r)
    {
        return order == RemovalOrder::ByStart ? r.start : r.citedStart;
    }
    static bool Less(const Removal& a, const Removal& b)
    {
        if constexpr (order == RemovalOrder::ByStart) {
            return a.start < b.start;
        } else {
            return a.citedStart != b.citedStart ? a.citedStart < b.citedStart : a.start < b.start;
        }
    }
};

// Distributes [first, first + n) into the buckets of the key's bits from
// shift on, in place (each removal swapped straight to its bucket), then
// sorts each bucket by the next bits, down to bit 0.
template <typename O> void SortByBits(Removal* first, size_t n, int shift)
{
    if (n <= kFew) {
        std::sort(first, first + n, O::Less);
        return;
    }
    const auto bucketOf = [shift](const Removal& r) {
        return static_cast<size_t>((O::Key(r) >> shift) & (kBuckets - 1));
    };
    std::array<size_t, kBuckets> end{}; // first the count of each bucket
    for (size_t i = 0; i < n; ++i) {
        ++end[bucketOf(first[i])];
    }
    std::array<size_t, kBuckets> next{}; // the next place to fill in each bucket
    size_t at = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
        next[b] = at;
        at += end[b];
        end[b] = at;
    }
    for (size_t b = 0; b < kBuckets; ++b) {
        while (next[b] < end[b]) {
            Removal r = first[next[b]];
            size_t to = bucketOf(r);
            while (to != b) {
                std::swap(r, first[next[to]++]);
                to = bucketOf(r);
            }
            first[next[b]++] = r;
        }
    }
    size_t from = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
        const size_t size = end[b] - from;
        if (size > 1) {
            if (shift == 0) {
                std::sort(first + from, first + end[b], O::Less); // keys alike
            } else {
                SortByBits<O>(first + from, size, std::max(0, shift - kBits));
            }
        }
        from = end[b];
    }
}

template <typename O> void SortAll(Removal* first, size_t count)
{
    uint64_t most = 0;
    for (size_t i = 0; i < count; ++i) {
        most = std::max(most, O::Key(first[i]));
    }
    const int width = static_cast<int>(std::bit_width(most));
    SortByBits<O>(first, count, std::max(0, width - kBits));
}

} // namespace

void SortRemovals(Removal* first, size_t count, RemovalOrder order)
{
    if (order == RemovalOrder::ByStart) {
        SortAll<Order<RemovalOrder::ByStart>>(first, count);
    } else {
        SortAll<Order<RemovalOrder::ByCitedOfStart>>(first, count);
    }
}

} // namespace lk
