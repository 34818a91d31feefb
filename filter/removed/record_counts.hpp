// How often each repeated key occurs, read off the removed lines of a run
// that kept the first line of every key. Each such removed line names where
// its key's first line starts, so the record holds the counts already: a walk
// that records the removed lines need not note and sort every duplicate a
// second time to count them.
#pragma once

#include "filter/keep/key_groups.hpp"
#include "filter/lines/layout.hpp"
#include "filter/removed/record.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace lk {

// The counts of removed, recorded under KeepRule::First over content as cut
// with lineEnd, in the order SortByFrequency gives. A removed line that names
// a place from foundFrom on (a place past the list, or a Found mark) has a
// key that an other list has; all lines of that key are removed naming the
// same place, so they are counted as they would be without the other lists:
// a group of two or more is a repeated key whose first line is the group's.
std::vector<KeyCount> CountRecordedKeys(const RemovedLines& removed, std::string_view content,
                                        LineEnd lineEnd, uint64_t foundFrom = RemovedLines::kEmpty);

} // namespace lk
