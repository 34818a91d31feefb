// Whether an other list's first line is its header, in a run whose list has
// one. A list of entries to remove, a block list, mostly has none: its first
// line is then an entry like the others, and taking it for a header would
// leave the one entry it names in the list.
#pragma once

#include "filter/keys/line_key.hpp"

#include <string_view>

namespace lk {

// The first line of an other list (by its own rule, before its header is
// taken) is its header when key columns are given by name, which are looked
// up there, or it names one of them, or it reads as the list's own header:
// its key is the key of listHeader by the list's rule, or, where either has
// no key (a column missing, say), it is the same line.
bool IsOtherHeader(const KeyRule& otherRule, std::string_view first, const KeyRule& listRule,
                   std::string_view listHeader);

// After IsOtherHeader said no: the other list has no header, and its key
// columns, all given by number, are those numbers.
void TakeNoHeader(const KeyRule& otherRule);

} // namespace lk
