// Deciding a run in parts: one part file after the other is read front to
// back and its keys looked up in a table of that part's keys alone. Every
// key falls into one part, and a part's records come in line order, so the
// first record of a key is the first line with it in the whole list. A part
// whose keys do not fit the table's share of the memory is split by other
// bits of the hash into smaller parts, which are decided the same way.
#pragma once

#include "filter/parts/long_line.hpp"
#include "filter/parts/part_dups.hpp"

#include <cstdint>

namespace lk {

class TempFolder;
struct PartBudget;

// A part's file: open, its size, and how many records it holds.
struct PartFile
{
    int fd = -1;
    uint64_t bytes = 0;
    uint64_t records = 0;
};

enum class DecideResult
{
    Done,
    ReadFailed,  // a part file could not be read; error says why
    WriteFailed, // a file of duplicates or of a split part could not be made or written
};

// Decides the part, split at the given depth (0: the run's parts): the first
// record of every key is kept, every later one is a duplicate. The
// duplicates, in line order, go into a new file of folder, handed out in
// dups. Keys by their place are read from content. The part's file stays
// open.
DecideResult DecidePart(const PartFile& part, int depth, const PartBudget& budget,
                        const TempFolder& folder, const ContentFile& content, DupFile& dups,
                        int& error);

} // namespace lk
