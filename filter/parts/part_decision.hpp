// Deciding a run in parts: one part file after the other is read front to
// back and its keys looked up in a table of that part's keys alone. Every
// key falls into one part, and a part's records come in line order, so the
// first record of a key is the first line with it in the whole list. When
// not simply the first line stays, or keys are counted, the part is read
// twice: the first time the table follows each key through its lines, the
// second time each line is decided by what its key's lines were. A part
// whose keys do not fit the table's share of the memory is split by other
// bits of the hash into smaller parts, which are decided the same way.
#pragma once

#include "filter/options.hpp"
#include "filter/parts/long_line.hpp"
#include "filter/parts/part_dups.hpp"

#include <cstdint>

namespace lk {

class CountFile;
class TempFolder;
struct PartBudget;

// Which line of a key stays, and where the repeated keys are counted
// (nullptr: they are not).
struct PartRule
{
    KeepRule keep = KeepRule::First;
    CountFile* counts = nullptr;
    bool others = false; // the parts hold keys of other lists too
};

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

// Decides the part, split at the given depth (0: the run's parts), by the
// rule: the lines that go (for First every record of a key after its first),
// each with the line it names, in line order, go into a new file of folder,
// handed out in dups; every key of the part with more than one line goes to
// rule.counts. Keys by their place are read from content. The part's file
// stays open.
DecideResult DecidePart(const PartFile& part, int depth, const PartRule& rule,
                        const PartBudget& budget, const TempFolder& folder,
                        const ContentFile& content, DupFile& dups, int& error);

} // namespace lk
