// Whether a run goes in parts, and the disk room it needs then: what
// holding the list (and the other lists) in memory would take, reckoned from
// their sizes and the lines of their first megabyte, against the limit.
#pragma once

#include "filter/options.hpp"

#include <cstdint>
#include <vector>

namespace lk {

// What the run in memory holds for each line of the list besides the list
// itself, by what it keeps track of. Measured as peak resident memory on a
// list of duplicates (see bench/README.md): the key table about 12 bytes;
// following each key's lines (keeping the last or only unique lines),
// counting them or recording the removed lines about 16 more; following and
// recording, 5 more again. Rounded up to 16, 32 and 40: a list just below
// the limit must not pass it in memory.
uint64_t MemoryPerLine(KeepRule keep, bool countKeys, bool recordRemoved);

// What holding an other list takes besides the list's own: its size, for a
// UTF-16 one its UTF-8 copy, and its keys in the table, about 12 bytes each.
inline constexpr uint64_t kMemoryPerOtherLine = 12;

// Whether the list open as fd, with the other lists open as others, is worked
// through in parts: when holding them takes more than limit bytes (0:
// UsableMemory()). Holding the list takes its size, perLine bytes for each
// of its lines (MemoryPerLine), and for a UTF-16 list its UTF-8 copy; the
// lines of each are counted in its first megabyte.
bool WorkInParts(int fd, uint64_t limit, uint64_t perLine = 16,
                 const std::vector<int>& others = {});

// The disk room a run in parts needs for a list of size bytes with about
// lines lines: the part files (about the list's size and 32 bytes per line),
// for a UTF-16 list its UTF-8 copy (up to 1.5 times its size), and, once the
// part files are gone, the parts' duplicates (16 bytes each), the removed
// lines when they are recorded (as many) and the new list (its size); the
// repeated keys when they are counted (24 bytes each) throughout.
uint64_t RoomForParts(uint64_t size, uint64_t lines, bool utf16, bool newList,
                      bool recordRemoved = false, bool countKeys = false);

// The lines of the file open as fd, of size bytes, as many as its first
// megabyte promises.
uint64_t EstimateLines(int fd, uint64_t size);

} // namespace lk
