// A run over a list larger than the memory it may use. Held in memory, such
// a list is read at random places by the key lookups, and once the system
// must drop pages of it to make room, every lookup waits for the disk: a run
// of seconds takes many minutes. In parts, the list is only ever read front
// to back, in four passes:
//   1. examine it as the in-memory run does (encoding, UTF-8, line ends);
//   2. write each line's key, with its hash, line number and place, into
//      one of several part files by its hash;
//   3. decide one part after the other in memory: which line of each of its
//      keys stays (the first, the last, or that of a key with no other),
//      and which go, naming the line they duplicate; how often a key occurs;
//   4. write the kept lines in file order into the new list.
// The result and the report are those of the in-memory run, byte for byte.
// The part files lie in a private folder beside the list, for a dry run in
// the user's temporary folder (see TempFolder), have no names and go with
// the run however it ends. The run's memory stays within its limit whatever
// the list's shape (see filter/parts/part_budget.hpp).
#pragma once

#include "filter/options.hpp"
#include "filter/parts/other_keys.hpp"
#include "filter/run_report.hpp"
#include "filter/run_settings.hpp"

#include <cstdint>

namespace lk {

class HeldFile;
class NewFile;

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

// Filters the held list in parts into output (nullptr: a dry run), every
// line whose key one of others has removed as found there. Fills what the
// walk tells in report; on a failure also its outcome and step. True when
// the kept lines are all in output.
bool FilterInParts(const HeldFile& list, const FilterOptions& options, RunObserver& observer,
                   const RunSettings& settings, NewFile* output, RunReport& report,
                   const std::vector<OtherFile>& others = {});

} // namespace lk
