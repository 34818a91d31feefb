// Cutting a list held in memory into lines: the line end, the number of
// lines, and what stands out about them.
#pragma once

#include "filter/lines/layout.hpp"

#include <cstddef>
#include <string_view>

namespace lk {

// A list of splitFrom bytes or more is scanned by two threads; tests lower it
// to see the halves meet at every kind of place. The scan takes the widest
// instructions the processor has; tests clear widest to see the plain way too.
inline constexpr size_t kScanSplitFrom = size_t{32} << 20;
FileLayout ScanLayout(std::string_view content, const KeepGoing& keepGoing = {},
                      size_t splitFrom = kScanSplitFrom, bool widest = true);

} // namespace lk
