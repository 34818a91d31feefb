// Sorting a large table of hashes on two threads where a second processor
// is free: split at the hashes' top bit, which halves a table of good
// hashes about evenly, and each half sorted on a thread of its own. The
// order is std::sort's: every item of the first half sorts before every
// item of the second.
#pragma once

#include "filter/walk/threads.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace lk {

// Sorts items, whose order (operator<) is by their member hash first.
template <typename T> void SortByHash(std::vector<T>& items)
{
    // Below this, starting a thread costs about what it saves.
    constexpr size_t kWorthAThread = size_t{1} << 16;
    if (items.size() < kWorthAThread || !SecondCoreFree()) {
        std::sort(items.begin(), items.end());
        return;
    }
    const auto middle = std::partition(items.begin(), items.end(),
                                       [](const T& item) { return (item.hash >> 63) == 0; });
    // Joined however this thread leaves; sorting throws nothing.
    std::jthread helper;
    try {
        helper = std::jthread([&items, middle] { std::sort(middle, items.end()); });
    } catch (const std::system_error&) {
        // No thread to be had: this one sorts both halves.
    }
    std::sort(items.begin(), middle);
    if (!helper.joinable()) {
        std::sort(middle, items.end());
    }
}

} // namespace lk
