// Which line of a key stays when it is not simply the first: the last, or
// none of a key that occurs more than once; and how often each repeated key
// occurs. Both walks find, for every line whose key an earlier line had,
// where the first line of that key starts; that is all it takes to decide.
// Lines are named by where they start: in file order those grow as the line
// numbers do, and a removed line's record wants the start of the line it
// names anyway.
#pragma once

#include "filter/options.hpp"

#include <cstdint>
#include <vector>

namespace lk {

// A line that goes, and the line it names as the one it duplicates. A walk
// notes every line whose key an earlier line had as such, naming the first
// line of its key: what goes when the first line stays.
struct Removal
{
    uint64_t start;
    uint64_t citedStart;
};

// A key that occurs more than once: how often, and its first line.
struct KeyCount
{
    uint64_t count;
    uint64_t firstStart;
    uint64_t line = 0; // from 1, filled in when the lines are numbered
};

// Turns a walk's notes (in file order) into the lines that go under keep, in
// file order, in place: with First the notes as they are; with Last every
// line of a repeated key but its last, naming the last; with UniqueOnly every
// line of a repeated key, the first naming the second line and the others the
// first. For UniqueOnly the vector grows by one entry per repeated key: a
// walk reserves room for every line, so that nothing moves. counts, when
// given, gets every repeated key in the order of its first line.
//
// A line that names a place from foundFrom on has a key that an other list
// has: every line of such a key goes, whatever keep says, and keeps naming
// that place. Such a key is counted as it would be without the other lists.
// twoThreads: the lines may be sorted on a second thread (see SortInTwo).
void DecideRemovals(std::vector<Removal>& lines, KeepRule keep, std::vector<KeyCount>* counts,
                    uint64_t foundFrom = UINT64_MAX, bool twoThreads = false);

// The same rule line by line, for a walk that has seen all of a key's lines
// before it decides any (the run in parts, one part at a time): how many
// lines have the key, where its first starts, and where the one starts that
// the rule needs besides: the last (Last) or the second (UniqueOnly).
struct KeyLines
{
    uint64_t count = 1;
    uint64_t first = 0;
    uint64_t other = 0;
};

// What the key's first line, at start, tells.
inline KeyLines FirstLine(uint64_t start)
{
    return {1, start, start};
}

// Takes in the key's next line in file order, at start.
inline void NextLine(KeyLines& key, uint64_t start, KeepRule keep)
{
    ++key.count;
    if (keep == KeepRule::Last || (keep == KeepRule::UniqueOnly && key.count == 2)) {
        key.other = start;
    }
}

// What DecideRemovals makes of the key's line at start: kStays when it
// stays, otherwise where the line starts that it names.
inline constexpr uint64_t kStays = ~uint64_t{0};
inline uint64_t NamedLine(const KeyLines& key, uint64_t start, KeepRule keep)
{
    switch (keep) {
    case KeepRule::First:
        break;
    case KeepRule::Last:
        return start == key.other ? kStays : key.other;
    case KeepRule::UniqueOnly:
        return key.count == 1 ? kStays : start == key.first ? key.other : key.first;
    }
    return start == key.first ? kStays : key.first;
}

// Puts counts in the order they are shown: the most frequent first, then by
// line.
void SortByFrequency(std::vector<KeyCount>& counts);

} // namespace lk
