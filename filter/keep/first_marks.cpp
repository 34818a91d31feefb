/*
 * Keeps one bit per byte place of the list, in memory from AllocateLarge, and marks where the
 * first line of each repeated key starts. NextFrom finds the next marked start by skipping zero
 * words. MarkRemovals marks those starts from a walk's notes, looking a few notes ahead.
 */
#include "filter/keep/first_marks.hpp"

#include "kobaltsammlung/memory.hpp"

#include <bit>
#include <new>

namespace lk {

StartMarks::StartMarks(uint64_t places) : bytes_(static_cast<size_t>(BytesFor(places)))
{
    words_ = static_cast<uint64_t*>(AllocateLarge(bytes_));
    if (words_ == nullptr) {
        throw std::bad_alloc();
    }
}

StartMarks::~StartMarks()
{
    FreeLarge(words_, bytes_);
}

uint64_t StartMarks::NextFrom(uint64_t place) const
{
    const size_t words = bytes_ / sizeof(uint64_t);
    size_t w = static_cast<size_t>(place / 64);
    if (w >= words) {
        return kNone;
    }
    // Clears the bits below place in its word: place 70 reads word 1 from bit 6 on.
    uint64_t bits = words_[w] & (~uint64_t{0} << (place % 64));
    while (bits == 0) {
        if (++w == words) {
            return kNone;
        }
        bits = words_[w];
    }
    return uint64_t{w} * 64 + static_cast<uint64_t>(std::countr_zero(bits));
}

void MarkRemovals(std::vector<Removal>& notes, KeepRule keep, uint64_t foundFrom,
                  StartMarks& firsts)
{
    // The marks are read and written at random places: the word a note will
    // want is fetched this many notes ahead.
    constexpr size_t kAhead = 16;
    const auto fetch = [&](size_t i) {
        // Places from foundFrom on are never fetched or marked, as they may lie beyond the marks.
        if (notes[i].citedStart < foundFrom) {
            firsts.Prefetch(notes[i].citedStart);
        }
    };
    if (keep == KeepRule::UniqueOnly) {
        for (size_t i = 0; i < notes.size(); ++i) {
            if (i + kAhead < notes.size()) {
                fetch(i + kAhead);
            }
            if (notes[i].citedStart < foundFrom) {
                firsts.Mark(notes[i].citedStart);
            }
        }
        return;
    }
    // Backwards, the first note of a key met is its last line.
    for (size_t i = notes.size(); i-- > 0;) {
        if (i >= kAhead) {
            fetch(i - kAhead);
        }
        Removal& note = notes[i];
        if (note.citedStart >= foundFrom) {
            continue;
        }
        // Going backwards, only a key's first note met finds its start unmarked, so exactly one
        // note per key, its last line, becomes kStays.
        if (!firsts.Has(note.citedStart)) {
            firsts.Mark(note.citedStart);
            note.citedStart = kStays;
        }
    }
}

} // namespace lk
