// Sorting a walk's notes on removed lines, of which a large list has
// millions: by where a line starts, or grouped by the line it names.
#pragma once

#include "filter/keep/key_groups.hpp"

#include <cstddef>

namespace lk {

enum class RemovalOrder
{
    ByStart,        // by start
    ByCitedOfStart, // by citedStart, and each group of one citedStart by start
};

// Sorts in place, by the bits of the positions a few at a time rather than
// by comparing: the same order as std::sort with the order's comparison,
// several times faster, and without memory of its own beyond a few kilobytes
// (the notes may fill most of what the run may take).
void SortRemovals(Removal* first, size_t count, RemovalOrder order);

} // namespace lk
