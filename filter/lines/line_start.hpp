// The start of one line of a list, as a message shows it.
#pragma once

#include "filter/lines/layout.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace lk {

// At most kLineStartLength characters from the start of line index (counted
// from 0, cut as the layout says), as UTF-8 text for a message: a list that is
// not UTF-8 is read as Windows-1252 (as Latin-1, near enough for a glance),
// control characters become spaces, and "…" marks a line that goes on.
inline constexpr size_t kLineStartLength = 40;
std::string LineStart(std::string_view content, const FileLayout& layout, uint64_t index);
// The same of a line's first bytes, given whether the whole line is UTF-8.
std::string LineStartOf(std::string_view line, bool utf8);

} // namespace lk
