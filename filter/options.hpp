// The settings of one filter run.
#pragma once

#include <cstdint>

namespace lk {

struct FilterOptions
{
    bool caseSensitive = false; // false: keys are compared in lower case
    bool multiColumn = false;   // true: only the text before the first separator is the key
    // The separator's character code (0..255), read only when multiColumn.
    int32_t separatorCode = 9;
};

} // namespace lk
