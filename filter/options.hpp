// The settings of one filter run.
#pragma once

#include <cstdint>

namespace lk {

struct FilterOptions
{
    bool CaseSensitive = false; // false: keys are compared in lower case
    bool MultiColumn = false;   // true: only the text before the first separator is the key
    int32_t SeparatorCode =
        9; // the separator's character code (0..255), read only when MultiColumn
};

} // namespace lk
