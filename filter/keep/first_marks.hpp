// Deciding which lines go without sorting a walk's notes, for a walk that
// names no line to anybody: no record of the removed lines, no counts. Under
// Last and UniqueOnly every first line of a repeated key goes; those lines
// are marked by where they start, a bit for each byte of the list, and the
// notes stay in file order, so that the pass over the lines reads both as it
// goes. Under Last each key's last note, found by going through the notes
// backwards, is made to name kStays.
//
// The marks take an eighth of the list's size, where sorting takes nothing
// beyond the notes, so a walk marks only where that fits its budget.
#pragma once

#include "filter/keep/key_groups.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lk {

// A bit for each place in [0, places), all clear at first.
class StartMarks
{
public:
    // Throws std::bad_alloc when the memory is not there.
    explicit StartMarks(uint64_t places);
    ~StartMarks();
    StartMarks(const StartMarks&) = delete;
    StartMarks& operator=(const StartMarks&) = delete;

    static uint64_t BytesFor(uint64_t places) { return (places + 63) / 64 * 8; }

    bool Has(uint64_t place) const { return (words_[place / 64] >> (place % 64) & 1) != 0; }
    void Mark(uint64_t place) { words_[place / 64] |= uint64_t{1} << (place % 64); }
    void Prefetch(uint64_t place) const { __builtin_prefetch(&words_[place / 64], 1); }

    // The first marked place from place on, below places; kNone if none.
    static constexpr uint64_t kNone = ~uint64_t{0};
    uint64_t NextFrom(uint64_t place) const;

private:
    uint64_t* words_;
    size_t bytes_;
};

// Marks the first line of every key that notes name, as DecideRemovals would
// remove it under keep (Last or UniqueOnly); under Last the last note of each
// such key is made to name kStays. Notes that name a place from foundFrom on
// (a key an other list has) go whatever keep says, and are left as they are.
void MarkRemovals(std::vector<Removal>& notes, KeepRule keep, uint64_t foundFrom,
                  StartMarks& firsts);

} // namespace lk
