// Removing the lines a person chose by their numbers, rather than by keys:
// every other line stays as it stands, empty lines too, in file order.
#pragma once

#include "filter/walk/list_text.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace lk {

// The lines of text, empty ones included; the empty piece after a last line
// end is no line.
uint64_t LinesOf(const ListText& text);

// Writes text into sink without the lines numbered in numbers (from 1,
// ascending, none past LinesOf), each kept line with the list's line end,
// and adds the others to removed (if set) as duplicating no line. Counts the
// kept non-empty lines as entries and the removed ones as duplicates.
// Without contents each number stands once. With contents (one for each of
// numbers, as text.content holds a line) every numbered line must hold
// exactly its content, or the walk ends with LineChanged at the first that
// does not: numbers taken from another state of the list name other lines.
// A number may then stand more than once, with different contents, and its
// line holds at most one of them.
WalkReport RemoveChosenLines(ListText& text, const std::vector<uint64_t>& numbers,
                             const std::vector<std::string>* contents, WalkObserver& observer,
                             LineSink& sink, RemovedLines* removed);

} // namespace lk
