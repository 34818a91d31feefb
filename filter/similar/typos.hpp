// One or two slips of the keyboard: keys within a Damerau–Levenshtein
// distance (a letter wrong, missing, added, or two neighbours swapped) of 1
// when the shorter has 5 characters or more, of 2 from 10 on; shorter keys
// have too few letters for a slip to tell anything. Digits are not slipped:
// keys whose digits differ ("Hauptstr. 5" and "Hauptstr. 7", two birthdays)
// name two entries, however close they are.
//
// Found without comparing all pairs: each key is cut into slips + 1 pieces,
// and a slip changes at most one piece's inner part (its characters but the
// first and the last, so that two neighbours swapped across a cut change
// none). So two keys within the distance share an inner part unchanged, at
// most slips characters away from where it stands in the other: only keys
// that share one are compared. Better still: give each slip to the first
// inner part after it; some part i (from 0) then has no slip and at most i
// before it, so it is looked for at most i characters away.
#pragma once

#include "filter/lines/layout.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lk {

// The slips allowed between two keys, the shorter of length characters.
inline int SlipsAllowed(size_t length)
{
    return length >= 10 ? 2 : length >= 5 ? 1 : 0;
}

// Whether a and b (code points) are within slips of each other, counting a
// swap of two neighbours as one (the optimal string alignment distance).
// Takes time of their length times slips.
bool WithinSlips(std::u32string_view a, std::u32string_view b, int slips);

// Whether a and b hold the same digits in the same order.
bool SameDigits(std::string_view a, std::string_view b);

// Calls linked(a, b), a < b, for every two of keys with the same digits
// within the slips their lengths allow. keys are UTF-8. Asks keepGoing every so many keys; false
// when it said no.
bool FindTypos(const std::vector<std::string_view>& keys,
               const std::function<void(uint32_t a, uint32_t b)>& linked,
               const std::function<bool(uint64_t done)>& keepGoing);

} // namespace lk
