// Sorting a walk's notes, which it takes twice when not simply the first
// line of every key stays: millions of them, once the walk's two threads are
// done. On two threads the range is split in place around a pivot, the
// median of a sample, and each side sorted on a thread of its own.
#pragma once

#include "filter/keep/sort_by_place.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace lk {

// Sorts v[from, to) by less (as for SortByPlace; no two elements are
// equivalent, so that the result is the same on one thread or two).
template <typename T, typename Place, typename Less>
void SortInTwo(std::vector<T>& v, size_t from, size_t to, Place place, Less less, bool twoThreads)
{
    const auto first = v.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last = v.begin() + static_cast<std::ptrdiff_t>(to);
    // Below this a thread takes longer to start than the sort of half.
    constexpr size_t kWorthASecondThread = size_t{1} << 16;
    if (!twoThreads || to - from < kWorthASecondThread) {
        SortByPlace(first, last, place, less);
        return;
    }
    std::array<T, 127> sample;
    for (size_t i = 0; i < sample.size(); ++i) {
        sample[i] = v[from + (to - from) / sample.size() * i];
    }
    std::nth_element(sample.begin(), sample.begin() + sample.size() / 2, sample.end(), less);
    const T pivot = sample[sample.size() / 2];
    const auto middle = std::partition(first, last, [&](const T& x) { return less(x, pivot); });
    std::thread other;
    try {
        other = std::thread([&] { SortByPlace(first, middle, place, less); });
    } catch (const std::system_error&) {
        SortByPlace(first, middle, place, less); // no second thread to be had
    }
    SortByPlace(middle, last, place, less);
    if (other.joinable()) {
        other.join();
    }
}

} // namespace lk
