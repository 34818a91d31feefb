// Removing the lines a person chose by their numbers, rather than by keys:
// every other line stays as it stands, empty lines too, in file order.
#pragma once

#include "filter/walk/list_text.hpp"

#include <cstdint>
#include <vector>

namespace lk {

// The lines of text, empty ones included; the empty piece after a last line
// end is no line.
uint64_t LinesOf(const ListText& text);

// Writes text into sink without the lines numbered in numbers (from 1,
// ascending, each once, none past LinesOf), each kept line with the list's
// line end, and adds the others to removed (if set) as duplicating no line.
// Counts the kept non-empty lines as entries and the removed ones as
// duplicates.
WalkReport RemoveChosenLines(ListText& text, const std::vector<uint64_t>& numbers,
                             WalkObserver& observer, LineSink& sink, RemovedLines* removed);

} // namespace lk
